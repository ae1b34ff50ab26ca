#pragma once

#include "display/WindowTable.h"
#include "imaging/GrayImage.h"

#include <QImage>

#include <cstdint>
#include <vector>

// The drawing surface of the image on display: the image's gray levels under the current
// window, as 24-bit gray pixels (red, green and blue equal). It is recreated at the image's size
// after every load, which is also what tells it that the samples changed.
//
// Its pixels are never all computed: a stretch reads only the samples that the destination
// shows, keeps them, and maps them through the window table. Drawing thus costs one lookup per
// shown pixel whatever the image's size, and a new window over the same view (a slider step)
// does not read the image again.
class CDIBSectionLite {
public:
    // Makes an empty surface of width x height. A negative size leaves no surface and returns
    // false.
    bool Create24Bit(int width, int height);

    // Stretches the whole surface, with pixel (x, y) = levels of image sample (x, y), into the
    // rectangle (x, y, w, h) of target without smoothing, clipped to target. Destination pixel d
    // takes source pixel floor((d - x) * width / w), likewise for rows: pixels repeat or drop
    // whole. Draws nothing and returns 0 when there is no surface or the image has another
    // size; otherwise returns the surface's row count.
    int StretchDraw(QImage& target, int x, int y, int w, int h,
                    const Zentrel::CGrayImage<unsigned short>& image, const CWindowTable& levels);

    bool IsEmpty() const { return !m_created; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    // Which samples a stretch shows: the destination rectangle, the target and the image.
    struct ShownArea {
        int x = 0, y = 0, w = 0, h = 0, targetWidth = 0, targetHeight = 0;
        const void* image = nullptr;
        bool operator==(const ShownArea&) const = default;
    };

    void ReadShownSamples(const ShownArea& area, const Zentrel::CGrayImage<unsigned short>& image);

    bool m_created = false;
    int m_width = 0;
    int m_height = 0;
    // The samples of the last stretch, one per drawn destination pixel, row by row.
    ShownArea m_shownArea;
    bool m_shownValid = false;
    int m_firstColumn = 0;
    int m_firstRow = 0;
    int m_columns = 0;
    std::vector<unsigned short> m_shown;
};
