#include "display/DibSection.h"

#include "display/ViewportModel.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the turned image's pixels lie in the image's samples: displayed pixel (column, row) is
// sample first + column * across + row * down.
struct SampleSteps {
    SampleSteps(const ViewTransform& transform, int width, int height) {
        const std::array<int, 2> corner = transform.SourcePixel(0, 0, width, height);
        first = ptrdiff_t{corner[1]} * width + corner[0];
        across = transform.Across().column + ptrdiff_t{transform.Across().row} * width;
        down = transform.Down().column + ptrdiff_t{transform.Down().row} * width;
    }
    ptrdiff_t first = 0;
    ptrdiff_t across = 1;
    ptrdiff_t down = 0;
};

// Reads the pixels that one destination row shows from displayed row sourceRow. The image is
// contiguous, so each read is independent of the one before; an unturned row is read as one
// run of samples.
template <typename Pixel, typename Image>
void ReadRow(Pixel* shown, const StretchMap& columns, int sourceRow, const Image& image,
             const SampleSteps& steps) {
    const auto* row = &*image.begin() + steps.first + sourceRow * steps.down;
    const int* source = columns.sources.data();
    const size_t count = columns.sources.size();
    if (steps.across == 1) {
        for (size_t i = 0; i < count; ++i)
            shown[i] = row[source[i]];
        return;
    }
    for (size_t i = 0; i < count; ++i)
        shown[i] = row[source[i] * steps.across];
}

QRgb* TargetRow(QImage& target, int row, int column) {
    return reinterpret_cast<QRgb*>(target.scanLine(row)) + column;
}

} // namespace

bool CDIBSectionLite::Create24Bit(int width, int height) {
    m_created = width >= 0 && height >= 0;
    m_width = m_created ? width : 0;
    m_height = m_created ? height : 0;
    m_shownSamples = {};
    m_shownColours = {};
    return m_created;
}

int CDIBSectionLite::StretchDraw(QImage& target, int x, int y, int w, int h,
                                 const Zentrel::CGrayImage<unsigned short>& image,
                                 const CWindowTable& levels, const ViewTransform& transform) {
    if (!Fits(w, h, image.m_nWidth, image.m_nHeight))
        return 0;
    const auto& shown = ShownPixels(
        m_shownSamples, {x, y, w, h, target.width(), target.height(), &image, transform}, image);
    const unsigned short* sample = shown.pixels.data();
    const int rows = shown.columns ? static_cast<int>(shown.pixels.size()) / shown.columns : 0;
    for (int row = 0; row < rows; ++row) {
        QRgb* destination = TargetRow(target, shown.firstRow + row, shown.firstColumn);
        for (int column = 0; column < shown.columns; ++column)
            destination[column] = levels.Pixel(*sample++);
    }
    return m_height;
}

int CDIBSectionLite::StretchDraw(QImage& target, int x, int y, int w, int h,
                                 const Zentrel::CColourImage& image,
                                 const ViewTransform& transform) {
    if (!Fits(w, h, image.m_nWidth, image.m_nHeight))
        return 0;
    const auto& shown = ShownPixels(
        m_shownColours, {x, y, w, h, target.width(), target.height(), &image, transform}, image);
    const int rows = shown.columns ? static_cast<int>(shown.pixels.size()) / shown.columns : 0;
    const size_t rowBytes = sizeof(QRgb) * static_cast<size_t>(shown.columns);
    for (int row = 0; row < rows; ++row)
        std::memcpy(TargetRow(target, shown.firstRow + row, shown.firstColumn),
                    shown.pixels.data() + static_cast<size_t>(row) * shown.columns, rowBytes);
    return m_height;
}

bool CDIBSectionLite::Fits(int w, int h, int imageWidth, int imageHeight) const {
    return m_created && m_width != 0 && m_height != 0 && w > 0 && h > 0 && imageWidth == m_width &&
           imageHeight == m_height;
}

template <typename Pixel, typename Image>
const CDIBSectionLite::Shown<Pixel>&
CDIBSectionLite::ShownPixels(Shown<Pixel>& shown, const ShownArea& area, const Image& image) const {
    if (!shown.valid || !(area == shown.area))
        ReadShownPixels(shown, area, image);
    return shown;
}

template <typename Pixel, typename Image>
void CDIBSectionLite::ReadShownPixels(Shown<Pixel>& shown, const ShownArea& area,
                                      const Image& image) const {
    const ViewTransform& turn = area.transform;
    const StretchMap columns(area.x, area.w, turn.DisplayedWidth(m_width, m_height),
                             area.targetWidth);
    const StretchMap rows(area.y, area.h, turn.DisplayedHeight(m_width, m_height),
                          area.targetHeight);
    const SampleSteps steps(turn, m_width, m_height);
    shown.firstColumn = columns.first;
    shown.firstRow = rows.first;
    shown.columns = static_cast<int>(columns.sources.size());
    shown.pixels.resize(columns.sources.size() * rows.sources.size());
    Pixel* pixel = shown.pixels.data();
    int previousRow = -1;
    for (int source : rows.sources) {
        if (source == previousRow) // an enlarged row repeats the one above it
            std::copy(pixel - shown.columns, pixel, pixel);
        else
            ReadRow(pixel, columns, source, image, steps);
        previousRow = source;
        pixel += shown.columns;
    }
    shown.area = area;
    shown.valid = true;
}
