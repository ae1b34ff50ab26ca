#pragma once

#include <cstdint>
#include <string>

// The toolkit parses sequences recursively, one level of the stack per sequence and item, so a
// small file of deeply nested sequences exhausts the stack. Files nested deeper than this are
// refused before the toolkit reads them; real files nest a few levels.
constexpr int kMaxSequenceNesting = 256;

// In a deflated dataset the toolkit cannot check a value's length against the file, so it
// allocates every value at its declared length before inflating it. Deflated datasets whose
// values declare more bytes than this in all are refused: 512 MiB, the largest image the loader
// takes at 16 bits.
constexpr uint64_t kMaxInflatedValueBytes = uint64_t{1} << 29;

// What reading a DICOM file would make the toolkit do, measured before it reads it.
struct DatasetExtent {
    int nestingDepth = 0;            // sequences within sequences, the deepest
    uint64_t inflatedValueBytes = 0; // value bytes declared in a deflated dataset

    bool WithinLimits() const {
        return nestingDepth <= kMaxSequenceNesting && inflatedValueBytes <= kMaxInflatedValueBytes;
    }
};

// Measures the file at path the way the toolkit's parser walks it, streaming it once without
// recursion and skipping the values, and stops once a limit is passed. A file that ends early
// or breaks off is measured as far as the walk got.
DatasetExtent MeasureDatasetExtent(const std::string& path);
