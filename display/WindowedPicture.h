#pragma once

#include "display/ViewTransform.h"
#include "imaging/ColourImage.h"
#include "imaging/ExactValues.h"
#include "imaging/GrayImage.h"
#include "imaging/StoredWindow.h"

#include <QImage>

#include <memory>

// A window with decimals in modality units, or the file's VOI LUT table in its place.
struct ExactWindow {
    double level = 0;
    double width = 1;
    std::shared_ptr<const VoiLut> lut = nullptr;
};

// The output level, 0..top, of a modality value under the linear window: 0 at or below
// level - 0.5 - (width - 1) / 2, top above level - 0.5 + (width - 1) / 2, the ramp between,
// rounded to nearest. A width of 1 or less is a threshold at level - 0.5.
uint32_t WindowedValue(double value, double level, double width, uint32_t top);

// The image at its own size under window, one gray channel of depth bits (8 or 16: 0..255 or
// 0..65535), MONOCHROME1 inverted: the picture of the samples themselves, with no viewport. Its
// samples stand for the modality values scale gives.
QImage WindowedPicture(const Zentrel::CGrayImage<unsigned short>& image, const ExactWindow& window,
                       int depth, const SampleScale& scale = {});

// The colour image at its own size, 8 bits per channel.
QImage ColourPicture(const Zentrel::CColourImage& image);

// picture turned as turn turns the image on screen (rotated, flipped, its gray scale or colours
// inverted), in its own format.
QImage TurnedPicture(const QImage& picture, const ViewTransform& turn);
