#pragma once

#include "platform/ReadOnlyFile.h"

#include <cstdint>
#include <memory>

class WindowCache;

// The toolkit parses sequences recursively, one level of the stack per sequence and item, so a
// small file of deeply nested sequences exhausts the stack. Files nested deeper than this are
// refused before the toolkit reads them; real files nest a few levels.
constexpr int kMaxSequenceNesting = 256;

// In a deflated dataset the toolkit cannot check a value's length against the file, so it
// allocates every value at its declared length before inflating it. Deflated datasets that
// inflate to more than this, element headers and declared values counted alike as the walk
// inflates them, are refused: 512 MiB, the largest image the loader takes at 16 bits.
constexpr uint64_t kMaxInflatedBytes = uint64_t{1} << 29;

// Every element and item costs the toolkit a few hundred bytes of memory, however small it is on
// disk (eight bytes). A dataset may hold this many elements and items, plus one for every 16 bytes
// of the file (of the inflated data, for a deflated one), and never more than kMaxObjects.
constexpr uint64_t kFreeObjects = uint64_t{1} << 16;
constexpr uint64_t kBytesPerObject = 16;
constexpr uint64_t kMaxObjects = uint64_t{1} << 20;

// The toolkit inserts an element whose tag does not follow the previous one in its item by
// searching the item's elements, and reports every repeated tag: a file of zeros, or any
// repeating pattern, is a long list of repeated empty elements, which costs it time out of all
// proportion to the file. Beyond this many such elements a file is refused as not DICOM; real
// files have none or a few.
constexpr uint64_t kMaxElementsOutOfOrder = 256;

// What reading a DICOM file would make the toolkit do, measured before it reads it.
struct DatasetExtent {
    enum class Verdict {
        Within,            // the toolkit may read it
        TooDeepOrInflated, // sequences nested too deeply, or a deflated dataset too large
        TooManyObjects,    // more elements and items than the file's size allows
        NotDicom,          // elements repeated or out of order, beyond what a real file has
        OddFragment,       // a pixel data fragment of odd length followed by another
    };

    int nestingDepth = 0;       // sequences within sequences, the deepest
    uint64_t inflatedBytes = 0; // bytes inflated from a deflated dataset, headers included
    uint64_t objects = 0;       // elements and items
    uint64_t outOfOrder = 0;    // elements whose tag does not follow the one before in its item
    uint64_t fileBytes = 0;     // the file's size
    // Fragments of the pixel data of odd length followed by another fragment. The toolkit pads
    // an odd fragment with a byte as it reads it, and its decoders join a frame's fragments
    // with that byte, which shifts every later byte of the frame (a last fragment's pad is
    // harmless). Only this walk sees the length a fragment has in the file.
    uint64_t oddFragments = 0;
    // Items of the dataset's own encapsulated pixel data (the offset table first), as far as the
    // walk got: what the toolkit would make an object of each.
    uint64_t pixelItems = 0;
    uint64_t pixelItemsAt = 0; // where the first of them begins in the file (not deflated)
    bool deflated = false;

    Verdict Check(bool complete) const;
    bool WithinLimits() const { return Check(true) == Verdict::Within; }
};

// Measures the open file the way the toolkit's parser walks it, streaming it once without
// recursion and skipping the values, and stops once a limit is passed. A file that ends early
// or breaks off is measured as far as the walk got. The windows of the file it reads are kept in
// cache, when given, for the reading that follows.
DatasetExtent MeasureDatasetExtent(const std::shared_ptr<const platform::ReadOnlyFile>& file,
                                   WindowCache* cache = nullptr);
