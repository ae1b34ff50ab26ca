#pragma once

#include "imaging/ExactValues.h"
#include "imaging/GrayImage.h"

#include <cstdint>

// A region of interest in image coordinates (see ImagePoint): the box from (x, y) of width x
// height, and the shape inside it. A pixel belongs to the region when its centre lies inside
// the shape (on its edge included).
enum class RegionShape { Ellipse, Rectangle };

struct Region {
    RegionShape shape = RegionShape::Ellipse;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The modality values of the pixels of a region: how many, their mean, standard deviation (of
// the pixels themselves: divided by the count), minimum and maximum. All 0 for no pixel.
struct RegionStatistics {
    int64_t count = 0;
    double mean = 0;
    double deviation = 0;
    double minimum = 0;
    double maximum = 0;
};

// The statistics of region over the gray image's modality values (samples less
// kModalityOffset), or over the exact values where the rescale gives them decimals. One pass,
// row by row over each row's run of pixels inside the region.
RegionStatistics MeasureRegion(const Zentrel::CGrayImage<unsigned short>& image,
                               const ExactValues* exact, const Region& region);

// The run of columns first..last-1 of row whose centres lie inside the region, cut to the image's
// width; empty (first >= last) where none does.
struct ColumnRun {
    int first = 0;
    int last = 0;
};
ColumnRun RegionRun(const Region& region, int row, int imageWidth);
