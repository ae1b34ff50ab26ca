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

// Destination pixels between prefetches of the next row: fewer than a cache line of samples at
// zooms down to a half, so that the lines of a reduced row are all fetched ahead.
constexpr size_t kPrefetchPixels = 16;

// Reads the pixels that one destination row shows from displayed row sourceRow and hands each to
// visit with its index in the row. The image is contiguous, so each read is independent of the
// one before; an unturned row is read as one run of samples. Each destination row reads a new
// stretch of a large image, which the processor does not fetch ahead across rows (nor across
// pages): an unturned row asks for the samples of nextRow, the row drawn after it, as it goes, so
// that they are in the cache when that row is read.
template <typename Image, typename Visit>
void ReadRow(const StretchMap& columns, int sourceRow, int nextRow, const Image& image,
             const SampleSteps& steps, Visit visit) {
    const auto* row = &*image.begin() + steps.first + sourceRow * steps.down;
    const int* source = columns.sources.data();
    const size_t count = columns.sources.size();
    if (steps.across == 1) {
        const auto* next = &*image.begin() + steps.first + nextRow * steps.down;
        for (size_t block = 0; block < count; block += kPrefetchPixels) {
            __builtin_prefetch(next + source[block]);
            const size_t end = std::min(count, block + kPrefetchPixels);
            // Unrolled, so that the reads of several pixels are under way at once.
#pragma GCC unroll 8
            for (size_t i = block; i < end; ++i)
                visit(i, row[source[i]]);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
        visit(i, row[source[i] * steps.across]);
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
    Draw(m_shownSamples, {x, y, w, h, target.width(), target.height(), &image, transform}, image,
         target, [&levels](unsigned short sample) { return levels.Pixel(sample); });
    return m_height;
}

int CDIBSectionLite::StretchDraw(QImage& target, int x, int y, int w, int h,
                                 const Zentrel::CColourImage& image,
                                 const ViewTransform& transform) {
    if (!Fits(w, h, image.m_nWidth, image.m_nHeight))
        return 0;
    Draw(m_shownColours, {x, y, w, h, target.width(), target.height(), &image, transform}, image,
         target, [](QRgb pixel) { return pixel; });
    return m_height;
}

bool CDIBSectionLite::Fits(int w, int h, int imageWidth, int imageHeight) const {
    return m_created && m_width != 0 && m_height != 0 && w > 0 && h > 0 && imageWidth == m_width &&
           imageHeight == m_height;
}

// The kept pixels serve a stretch of the same area (a new window). Any other stretch reads the
// image and draws in the same pass. A stretch of a new area (a pan step) keeps nothing, since
// the next step will likely move again; the second stretch of the same area (the first window
// step after a move) keeps all that it reads, for the steps that follow.
template <typename Pixel, typename Image, typename Map>
void CDIBSectionLite::Draw(Shown<Pixel>& shown, const ShownArea& area, const Image& image,
                           QImage& target, Map map) const {
    if (shown.valid && area == shown.area) {
        const Pixel* pixel = shown.pixels.data();
        for (int row = 0; row < shown.rows; ++row) {
            QRgb* destination = TargetRow(target, shown.firstRow + row, shown.firstColumn);
            for (int column = 0; column < shown.columns; ++column)
                destination[column] = map(*pixel++);
        }
        return;
    }
    const bool keep = area == shown.area;
    const ViewTransform& turn = area.transform;
    const StretchMap columns(area.x, area.w, turn.DisplayedWidth(m_width, m_height),
                             area.targetWidth);
    const StretchMap rows(area.y, area.h, turn.DisplayedHeight(m_width, m_height),
                          area.targetHeight);
    const SampleSteps steps(turn, m_width, m_height);
    shown.firstColumn = columns.first;
    shown.firstRow = rows.first;
    shown.columns = static_cast<int>(columns.sources.size());
    shown.rows = static_cast<int>(rows.sources.size());
    shown.pixels.resize(keep ? columns.sources.size() * rows.sources.size() : 0);
    const size_t rowBytes = sizeof(QRgb) * columns.sources.size();
    for (int row = 0; row < shown.rows; ++row) {
        Pixel* pixel =
            keep ? shown.pixels.data() + static_cast<size_t>(row) * shown.columns : nullptr;
        QRgb* destination = TargetRow(target, rows.first + row, columns.first);
        const int source = rows.sources[static_cast<size_t>(row)];
        const int next = rows.sources[static_cast<size_t>(std::min(row + 1, shown.rows - 1))];
        if (row > 0 && source == rows.sources[static_cast<size_t>(row - 1)]) {
            // An enlarged row repeats the one above it.
            if (keep)
                std::copy(pixel - shown.columns, pixel, pixel);
            std::memcpy(destination, TargetRow(target, rows.first + row - 1, columns.first),
                        rowBytes);
        } else if (keep) {
            ReadRow(columns, source, next, image, steps, [&](size_t i, Pixel read) {
                pixel[i] = read;
                destination[i] = map(read);
            });
        } else {
            ReadRow(columns, source, next, image, steps,
                    [&](size_t i, Pixel read) { destination[i] = map(read); });
        }
    }
    shown.area = area;
    shown.valid = keep;
}
