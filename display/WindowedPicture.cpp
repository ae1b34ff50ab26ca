#include "display/WindowedPicture.h"

#include "imaging/DicomLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

uint32_t WindowedValue(double value, double level, double width, uint32_t top) {
    const double centre = level - 0.5;
    const double half = (width - 1) / 2;
    if (value <= centre - half)
        return 0;
    if (value > centre + half)
        return top;
    // Reached only for a width above 1.
    const double y = ((value - centre) / (width - 1) + 0.5) * top;
    return static_cast<uint32_t>(std::clamp(std::floor(y + 0.5), 0.0, double(top)));
}

namespace {

// The output of every sample the gray image can hold, so that the picture costs one lookup a
// pixel.
template <typename Level>
std::vector<Level> LevelTable(const ExactWindow& window, bool inverted, const SampleScale& scale) {
    constexpr uint32_t top = std::numeric_limits<Level>::max();
    std::vector<Level> table(size_t{kMaxSample} + 1);
    for (int sample = 0; sample <= kMaxSample; ++sample) {
        const auto at = static_cast<unsigned short>(sample);
        const uint32_t level =
            window.lut ? window.lut->Scaled(scale.WholeValue(at), top)
                       : WindowedValue(scale.Value(at), window.level, window.width, top);
        table[size_t(sample)] = static_cast<Level>(inverted ? top - level : level);
    }
    return table;
}

template <typename Level>
QImage Windowed(const Zentrel::CGrayImage<unsigned short>& image, const ExactWindow& window,
                QImage::Format format, const SampleScale& scale) {
    const std::vector<Level> table = LevelTable<Level>(window, image.m_bInverted, scale);
    QImage picture(image.m_nWidth, image.m_nHeight, format);
    const unsigned short* samples = image.data();
    for (int y = 0; y < image.m_nHeight; ++y) {
        auto* line = reinterpret_cast<Level*>(picture.scanLine(y));
        const unsigned short* row = samples + size_t(y) * size_t(image.m_nWidth);
        for (int x = 0; x < image.m_nWidth; ++x)
            line[x] = table[std::min<size_t>(row[x], kMaxSample)];
    }
    return picture;
}

} // namespace

QImage WindowedPicture(const Zentrel::CGrayImage<unsigned short>& image, const ExactWindow& window,
                       int depth, const SampleScale& scale) {
    return depth == 16 ? Windowed<uint16_t>(image, window, QImage::Format_Grayscale16, scale)
                       : Windowed<uint8_t>(image, window, QImage::Format_Grayscale8, scale);
}

QImage ColourPicture(const Zentrel::CColourImage& image) {
    QImage picture(image.m_nWidth, image.m_nHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.m_nHeight; ++y)
        std::memcpy(picture.scanLine(y), image.m_pixels.data() + size_t(y) * size_t(image.m_nWidth),
                    size_t(image.m_nWidth) * sizeof(uint32_t));
    return picture;
}

QImage TurnedPicture(const QImage& picture, const ViewTransform& turn) {
    QImage turned = picture;
    if (!turn.IsIdentity()) {
        const int width = picture.width(), height = picture.height();
        turned = QImage(turn.DisplayedWidth(width, height), turn.DisplayedHeight(width, height),
                        picture.format());
        if (turned.isNull())
            return turned;
        const size_t pixelBytes = size_t(picture.depth() / 8);
        for (int row = 0; row < turned.height(); ++row) {
            uchar* line = turned.scanLine(row);
            for (int column = 0; column < turned.width(); ++column) {
                const auto [x, y] = turn.SourcePixel(column, row, width, height);
                std::memcpy(line + size_t(column) * pixelBytes,
                            picture.constScanLine(y) + size_t(x) * pixelBytes, pixelBytes);
            }
        }
    }
    if (turn.InvertsGray())
        turned.invertPixels();
    return turned;
}
