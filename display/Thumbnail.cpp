/*
 * Turns a loaded frame into a small picture by drawing it at full size and then letting Qt shrink
 * or enlarge it. Gray samples go through a window table set up from the file's default window,
 * while colour pixels are copied as they are. A null picture from any branch is handed back before
 * scaling.
 */
#include "display/Thumbnail.h"

#include "display/DefaultWindow.h"
#include "display/WindowTable.h"

#include <algorithm>
#include <memory>

namespace {

QImage GrayPicture(const StudyInfo& info, const Zentrel::CGrayImage<unsigned short>& image) {
    // Without a window there is no mapping from samples to gray, so the null picture returned here
    // ends MakeThumbnail early.
    const std::optional<Window> window = DefaultWindow(info, image);
    if (!window)
        return {};
    auto table = std::make_unique<CWindowTable>();
    const SampleScale scale = ScaleOf(info.exactValues.get());
    if (window->lut)
        table->Update(window->lut, image.m_bInverted, scale);
    else
        table->Update(window->level, window->width, image.m_bInverted, scale);
    QImage picture(image.m_nWidth, image.m_nHeight, QImage::Format_RGB32);
    for (int row = 0; row < image.m_nHeight; ++row) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row));
        // The cast makes the row offset a pointer-sized product, which an int could overflow on a
        // very large image.
        const auto samples = image.begin() + static_cast<ptrdiff_t>(row) * image.m_nWidth;
        std::transform(samples, samples + image.m_nWidth, line,
                       [&](unsigned short sample) { return table->Pixel(sample); });
    }
    return picture;
}

QImage ColourPicture(const Zentrel::CColourImage& image) {
    QImage picture(image.m_nWidth, image.m_nHeight, QImage::Format_RGB32);
    for (int row = 0; row < image.m_nHeight; ++row) {
        const auto pixels = image.begin() + static_cast<ptrdiff_t>(row) * image.m_nWidth;
        std::copy(pixels, pixels + image.m_nWidth, reinterpret_cast<QRgb*>(picture.scanLine(row)));
    }
    return picture;
}

} // namespace

QImage MakeThumbnail(const LoadResult& result, int size) {
    QImage picture;
    if (const auto* gray = result.image.AsGray(); gray && result.Shown())
        picture = GrayPicture(result.info, *gray);
    else if (const auto* colour = result.image.AsColour(); colour && result.Shown())
        picture = ColourPicture(*colour);
    if (picture.isNull())
        return picture;
    // The longer side becomes size: a 512 x 256 frame at size 128 gives 128 x 64.
    return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
