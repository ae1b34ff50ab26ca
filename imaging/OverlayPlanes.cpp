#include "imaging/OverlayPlanes.h"

#include <dcmtk/dcmimgle/dcmimage.h>

OverlayBitmap ReadOverlayPlanes(DicomImage& image) {
    OverlayBitmap bitmap;
    const unsigned int planes = image.getOverlayCount();
    if (planes == 0 || !image.isMonochrome())
        return bitmap;
    // The toolkit gives the bitmap of visible planes only.
    image.showAllOverlays();
    const auto width = static_cast<int>(image.getWidth());
    const auto height = static_cast<int>(image.getHeight());
    for (unsigned int plane = 0; plane < planes; ++plane) {
        unsigned int left = 0, top = 0, columns = 0, rows = 0;
        EM_Overlay mode = EMO_Default;
        // One byte a pixel, 1 where the plane draws; the toolkit cuts the plane to the image.
        const auto* data = static_cast<const Uint8*>(
            image.getOverlayData(plane, left, top, columns, rows, mode, 0, 8, 1, 0, 0));
        if (!data)
            continue;
        if (bitmap.empty())
            bitmap = {width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
        for (unsigned int row = 0; row < rows && top + row < unsigned(height); ++row)
            for (unsigned int column = 0; column < columns && left + column < unsigned(width);
                 ++column)
                bitmap.bits[(top + row) * size_t(width) + left + column] |=
                    data[size_t(row) * columns + column];
    }
    return bitmap; // the toolkit's image frees the plane's buffer with itself
}
