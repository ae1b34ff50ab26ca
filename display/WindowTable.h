#pragma once

#include "imaging/ExactValues.h"
#include "imaging/StoredWindow.h"

#include <QRgb>

#include <array>
#include <cstdint>
#include <memory>

// The picture pixel of every possible sample under one window, so that composing a picture
// costs one lookup per shown pixel. Rebuilt only when the window or the inversion changes.
class CWindowTable {
public:
    // Makes the table hold the levels of this window; inverted gives 255 minus each level.
    // Samples stand for the modality values scale gives (sample - 1024 unless the frame's values
    // were spread over the samples).
    void Update(int level, int width, bool inverted, const SampleScale& scale = {});
    // Makes the table hold the levels of the file's VOI LUT, applied to the modality value of
    // each sample (sample - 1024, taken in 16 bits as the window does, or as scale gives it).
    void Update(const std::shared_ptr<const VoiLut>& lut, bool inverted,
                const SampleScale& scale = {});

    // The gray level of sample, 0..255.
    uint8_t Level(unsigned short sample) const { return static_cast<uint8_t>(m_pixels[sample]); }
    // The opaque gray picture pixel of sample.
    QRgb Pixel(unsigned short sample) const { return m_pixels[sample]; }

private:
    // Sets the entries of the samples whose offsets x = sample - 1024 (16-bit) lie in first..last.
    void FillOffsets(int first, int last, uint8_t level);
    // Sets the entry of every sample a spread frame holds (0..kMaxSample) to level(sample).
    template <typename LevelOf> void FillScaled(LevelOf&& level);

    std::array<QRgb, 65536> m_pixels{};
    bool m_valid = false;
    int m_level = 0;
    int m_width = 0;
    bool m_inverted = false;
    SampleScale m_scale;
    // The table the entries come from; kept, so that no other table takes its address.
    std::shared_ptr<const VoiLut> m_lut;
};
