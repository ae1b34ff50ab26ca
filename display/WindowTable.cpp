/*
 * Keeps a table of ready pixels indexed by stored sample, filled from either a window or a lookup
 * table. Each Update returns early when its inputs match those of the last fill; otherwise it
 * records them and refills. With an identity scale the fill runs over offsets, the sample less
 * 1024 in 16 bits; with another scale it runs over the samples themselves.
 */
#include "display/WindowTable.h"

#include "display/WindowLevel.h"
#include "display/WindowedPicture.h"
#include "imaging/DicomLoader.h"

#include <algorithm>

namespace {

// The product copies the level into all three colour bytes: 0x80 gives 0xFF808080, fully opaque.
QRgb GrayPixel(uint8_t level) {
    return 0xFF000000u | (level * 0x010101u);
}

// The conversion wraps modulo 65536, so offset -1025 is sample 65535 and -1024 is sample 0.
unsigned short SampleOf(int offset) {
    return static_cast<unsigned short>(offset + 1024);
}

} // namespace

void CWindowTable::Update(int level, int width, bool inverted, const SampleScale& scale) {
    // The m_lut test is needed because a lookup table fill leaves m_level and m_width at the
    // previous window.
    if (m_valid && !m_lut && level == m_level && width == m_width && inverted == m_inverted &&
        scale == m_scale)
        return;
    m_valid = true;
    m_level = level;
    m_width = width;
    m_inverted = inverted;
    m_scale = scale;
    m_lut.reset();
    if (!scale.IsIdentity())
        return FillScaled([&](unsigned short sample) {
            const auto gray =
                static_cast<uint8_t>(WindowedValue(scale.Value(sample), level, width, 255));
            return inverted ? static_cast<uint8_t>(255 - gray) : gray;
        });
    // For integer offsets x the window reads: x <= level - half - 1 gives 0, otherwise
    // x >= level + half gives 255, otherwise the ramp. Only the ramp needs the window
    // function; the clipped ranges are filled whole.
    const int64_t half = (int64_t{width} - 1) >> 1;
    // Level -700 and width 1600 give half 799, black up to -1500 and white from 99. The bound
    // -32769 leaves the black range empty.
    const int lastBlack = static_cast<int>(std::clamp<int64_t>(level - half - 1, -32769, 32767));
    // At width 0 half is -1, which would put white below black; the maximum keeps the ranges
    // apart.
    const int firstWhite =
        std::max(lastBlack + 1, static_cast<int>(std::clamp<int64_t>(level + half, -32768, 32768)));
    FillOffsets(-32768, lastBlack, inverted ? 255 : 0);
    FillOffsets(firstWhite, 32767, inverted ? 0 : 255);
    for (int x = lastBlack + 1; x < firstWhite; ++x) {
        const auto gray = static_cast<uint8_t>(MapWindowLevel(SampleOf(x), level, width));
        m_pixels[SampleOf(x)] = GrayPixel(inverted ? static_cast<uint8_t>(255 - gray) : gray);
    }
}

void CWindowTable::Update(const std::shared_ptr<const VoiLut>& lut, bool inverted,
                          const SampleScale& scale) {
    // Tables are compared by pointer, not content. The pointer must not be null, since both fills
    // dereference it.
    if (m_valid && m_lut == lut && inverted == m_inverted && scale == m_scale)
        return;
    m_valid = true;
    m_inverted = inverted;
    m_scale = scale;
    m_lut = lut;
    if (!scale.IsIdentity())
        return FillScaled([&](unsigned short sample) {
            const uint8_t gray = lut->Level(scale.WholeValue(sample));
            return inverted ? static_cast<uint8_t>(255 - gray) : gray;
        });
    for (int x = -32768; x <= 32767; ++x) {
        const uint8_t gray = lut->Level(x);
        m_pixels[SampleOf(x)] = GrayPixel(inverted ? static_cast<uint8_t>(255 - gray) : gray);
    }
}

template <typename LevelOf> void CWindowTable::FillScaled(LevelOf&& level) {
    for (int sample = 0; sample <= kMaxSample; ++sample)
        m_pixels[size_t(sample)] = GrayPixel(level(static_cast<unsigned short>(sample)));
}

void CWindowTable::FillOffsets(int first, int last, uint8_t level) {
    // Offsets -32768..-1025 are samples 33792..65535, offsets -1024..32767 samples 0..33791.
    auto fill = [&](int from, int to) {
        if (from <= to)
            std::fill(m_pixels.begin() + SampleOf(from), m_pixels.begin() + SampleOf(to) + 1,
                      GrayPixel(level));
    };
    // The range is split where the sample index wraps, as a single fill would start after its end.
    // Offsets -32768..-1000 become samples 33792..65535 and 0..24.
    fill(std::max(first, -32768), std::min(last, -1025));
    fill(std::max(first, -1024), std::min(last, 32767));
}
