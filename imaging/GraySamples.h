#pragma once

#include "imaging/DicomLoader.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

// Writing the samples of the gray image on display.

// A modality value as a sample. Values narrower than int are shifted in int, which the
// compiler turns into vector instructions; 32-bit values in 64 bits, where the sum may overflow.
template <typename T> unsigned short ToSample(T value) {
    using Wide = std::conditional_t<(sizeof(T) < sizeof(int)), int, int64_t>;
    const Wide shifted = static_cast<Wide>(value) + kModalityOffset;
    return static_cast<unsigned short>(std::clamp<Wide>(shifted, 0, kMaxSample));
}

// Writes toSample(values[i]) for the first total values into image, whose samples are
// contiguous, in one pass. An image of total samples already (the one before, most often of the
// same size) is written over in place; any other is emptied, given room for total samples at once
// and appended to. Either way the values are converted in chunks through a small buffer, so that
// the conversion runs over plain arrays, and no sample of the image is written twice.
// Always inlined, so that a caller built for a wider instruction set converts with it.
template <typename T, typename ToSampleFn>
[[gnu::always_inline]] inline void FillSamples(const T* values, size_t total,
                                               Zentrel::CGrayImage<unsigned short>& image,
                                               ToSampleFn toSample) {
    constexpr size_t kChunk = 4096;
    unsigned short chunk[kChunk];
    const bool inPlace = image.size() == total;
    if (!inPlace) {
        image.Clear();
        image.reserve(total);
    }
    for (size_t done = 0; done < total;) {
        const size_t count = std::min(kChunk, total - done);
        const T* source = values + done;
        // Into the buffer, which no source can overlap: the compiler vectorizes a fixed count.
        if (count == kChunk) {
            for (size_t i = 0; i < kChunk; ++i)
                chunk[i] = toSample(source[i]);
        } else {
            for (size_t i = 0; i < count; ++i)
                chunk[i] = toSample(source[i]);
        }
        if (inPlace)
            std::copy(chunk, chunk + count, image.data() + done);
        else
            image.insert(image.end(), chunk, chunk + count);
        done += count;
    }
}
