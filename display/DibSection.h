#pragma once

#include "display/ViewTransform.h"
#include "display/WindowTable.h"
#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"

#include <QImage>

#include <cstdint>
#include <vector>

// The drawing surface of the image on display: a gray image's levels under the current window,
// as 24-bit gray pixels (red, green and blue equal), or a colour image's pixels as stored. It
// is recreated at the image's size after every load, which is also what tells it that the
// pixels changed.
//
// Its pixels are never all computed: a stretch reads only the image pixels that the destination
// shows, mapping gray samples through the window table and copying colour pixels as it reads.
// Drawing thus costs one lookup or copy per shown pixel whatever the image's size. The second
// stretch of the same view also keeps the pixels it reads, so that further windows over that
// view (slider steps) do not read the image again; a pan keeps none, as each step moves.
class CDIBSectionLite {
public:
    // Makes an empty surface of width x height. A negative size leaves no surface and returns
    // false.
    bool Create24Bit(int width, int height);

    // Stretches the whole surface, with pixel (x, y) = levels of image sample (x, y), into the
    // rectangle (x, y, w, h) of target without smoothing, clipped to target. Destination pixel d
    // takes source pixel floor((d - x) * width / w), likewise for rows: pixels repeat or drop
    // whole. The surface is stretched as the transform turns it (the source's sides are then
    // the turned image's). Draws nothing and returns 0 when there is no surface or the image
    // has another size; otherwise returns the surface's row count.
    int StretchDraw(QImage& target, int x, int y, int w, int h,
                    const Zentrel::CGrayImage<unsigned short>& image, const CWindowTable& levels,
                    const ViewTransform& transform = {});
    // The same stretch of a colour image, whose pixels are drawn as they are.
    int StretchDraw(QImage& target, int x, int y, int w, int h, const Zentrel::CColourImage& image,
                    const ViewTransform& transform = {});

    bool IsEmpty() const { return !m_created; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    // Which pixels a stretch shows: the destination rectangle, the target, the image and its
    // turn.
    struct ShownArea {
        int x = 0, y = 0, w = 0, h = 0, targetWidth = 0, targetHeight = 0;
        const void* image = nullptr;
        ViewTransform transform = {};
        bool operator==(const ShownArea&) const = default;
    };

    // The image pixels of the last stretch, one per drawn destination pixel, row by row, when
    // valid; else only the area of the last stretch.
    template <typename Pixel> struct Shown {
        ShownArea area;
        bool valid = false;
        int firstColumn = 0;
        int firstRow = 0;
        int columns = 0;
        int rows = 0;
        std::vector<Pixel> pixels;
    };

    bool Fits(int w, int h, int imageWidth, int imageHeight) const;
    // Draws the area's pixels into target through map (a pixel's picture pixel), keeping them in
    // shown.
    template <typename Pixel, typename Image, typename Map>
    void Draw(Shown<Pixel>& shown, const ShownArea& area, const Image& image, QImage& target,
              Map map) const;

    bool m_created = false;
    int m_width = 0;
    int m_height = 0;
    Shown<unsigned short> m_shownSamples;
    Shown<QRgb> m_shownColours;
};
