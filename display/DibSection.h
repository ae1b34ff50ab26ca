#pragma once

#include <QImage>

#include <cstdint>

// The 24-bit drawing surface of the image on display. Row 0 is the top row; colours are laid
// out as 0x00BBGGRR.
class CDIBSectionLite {
public:
    // Discards any previous surface, then makes an empty one of width x height. A negative size
    // or a failed allocation leaves the surface empty and returns false.
    bool Create24Bit(int width, int height);

    // Stores colour at pixel (x, y). The caller keeps the point inside the surface; an empty
    // surface ignores the call.
    bool SetPixelColor(int x, int y, uint32_t colour) {
        if (m_bits.isNull())
            return true;
        uchar* pixel = m_bits.scanLine(y) + 3 * x;
        pixel[0] = static_cast<uchar>(colour);       // red
        pixel[1] = static_cast<uchar>(colour >> 8);  // green
        pixel[2] = static_cast<uchar>(colour >> 16); // blue
        return true;
    }

    // Stretches the whole surface into the rectangle (x, y, w, h) of target without smoothing,
    // clipped to target. Returns the number of surface rows in the rectangle, 0 when empty.
    int StretchDraw(QImage& target, int x, int y, int w, int h) const;

    bool IsEmpty() const { return m_bits.isNull(); }
    int Width() const { return m_bits.width(); }
    int Height() const { return m_bits.height(); }

private:
    QImage m_bits;
};
