#include "display/WindowTable.h"

#include "display/WindowLevel.h"

void CWindowTable::Update(int level, int width, bool inverted) {
    if (m_valid && level == m_level && width == m_width && inverted == m_inverted)
        return;
    for (int sample = 0; sample < 65536; ++sample) {
        // Only the low 8 bits of the mapped value are drawn.
        const auto gray = static_cast<uint8_t>(MapWindowLevel(static_cast<unsigned short>(sample),
                                                              level, width));
        m_levels[sample] = inverted ? static_cast<uint8_t>(255 - gray) : gray;
    }
    m_valid = true;
    m_level = level;
    m_width = width;
    m_inverted = inverted;
}
