#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zentrel {

// The image on display: width x height samples in row-major order. The image is itself the
// sequence of its samples, stored contiguously (a frame is written in one pass, with one
// allocation), so sample (row r, column c) is element r * m_nWidth + c.
template <typename T> class CGrayImage : public std::vector<T> {
public:
    CGrayImage() { Clear(); }
    virtual ~CGrayImage() { CGrayImage::Clear(); }
    CGrayImage(const CGrayImage&) = default;
    CGrayImage& operator=(const CGrayImage&) = default;
    // Moving hands the samples over without copying them.
    CGrayImage(CGrayImage&&) = default;
    CGrayImage& operator=(CGrayImage&&) = default;

    // Discards all samples, then holds width x height samples of value 0. A non-positive
    // size leaves no samples (the image then counts as empty).
    void Create(int width, int height) {
        Clear();
        m_nWidth = width;
        m_nHeight = height;
        const int64_t count = int64_t{width} * int64_t{height};
        if (width > 0 && height > 0)
            this->resize(static_cast<size_t>(count), T{});
    }

    // Empties the sequence, releasing its storage, and resets the size and the inversion flag.
    virtual void Clear() {
        std::vector<T>().swap(*this);
        m_nWidth = 0;
        m_nHeight = 0;
        m_bInverted = false;
    }

    int m_nWidth = 0;
    int m_nHeight = 0;
    // A MONOCHROME1 image: its lowest value is shown white.
    bool m_bInverted = false;
};

} // namespace Zentrel
