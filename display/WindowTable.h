#pragma once

#include <array>
#include <cstdint>

// The gray level of every possible sample under one window, so that composing a picture costs
// one lookup per shown pixel. Rebuilt only when the window or the inversion changes.
class CWindowTable {
public:
    // Makes the table hold the levels of this window; inverted gives 255 minus each level.
    void Update(int level, int width, bool inverted);
    uint8_t operator[](unsigned short sample) const { return m_levels[sample]; }

private:
    std::array<uint8_t, 65536> m_levels{};
    bool m_valid = false;
    int m_level = 0;
    int m_width = 0;
    bool m_inverted = false;
};
