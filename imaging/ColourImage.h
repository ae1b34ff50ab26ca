#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zentrel {

// The image on display when the file holds colour: width x height pixels in row-major order,
// 8 bits per channel. Each pixel is one word 0xFFRRGGBB (opaque), the layout the viewport's
// picture uses, so that drawing copies words.
class CColourImage {
public:
    // Discards all pixels, then holds width x height black pixels. A non-positive size leaves
    // no pixels (the image then counts as empty).
    void Create(int width, int height) {
        Clear();
        if (width <= 0 || height <= 0)
            return;
        m_nWidth = width;
        m_nHeight = height;
        m_pixels.assign(static_cast<size_t>(int64_t{width} * height), kBlack);
    }

    // Releases the pixels and resets the size.
    void Clear() {
        std::vector<uint32_t>().swap(m_pixels);
        m_nWidth = 0;
        m_nHeight = 0;
    }

    bool empty() const { return m_pixels.empty(); }
    size_t size() const { return m_pixels.size(); }
    auto begin() const { return m_pixels.begin(); }
    auto end() const { return m_pixels.end(); }

    static constexpr uint32_t Pixel(uint8_t red, uint8_t green, uint8_t blue) {
        return 0xFF000000u | uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
    }
    static constexpr uint8_t Red(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 16); }
    static constexpr uint8_t Green(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 8); }
    static constexpr uint8_t Blue(uint32_t pixel) { return static_cast<uint8_t>(pixel); }

    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<uint32_t> m_pixels;

private:
    static constexpr uint32_t kBlack = 0xFF000000u;
};

} // namespace Zentrel
