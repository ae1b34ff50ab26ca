#pragma once

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <span>
#include <vector>

// The items of encapsulated pixel data in their order, the offset table first, collected in one
// walk of the toolkit's list. The toolkit's getItem(index) walks that list from its start each
// time, so looking fragments up by index costs the square of their number (a million fragments
// took minutes).
std::vector<DcmPixelItem*> PixelItems(DcmPixelSequence& sequence);

// The bytes of a fragment, read into memory where they were left on disk.
std::span<const Uint8> FragmentBytes(DcmPixelItem& item);

// Whether the toolkit's own decoders (JPEG, JPEG-LS, RLE) may be handed the compressed pixel
// data of frames frames; a refusal says why. They look fragments up by index, so the data is
// refused before they see it where:
// - there are more than kMaxExtraFragments fragments beyond one per frame;
// - RLE data of several frames does not give each frame exactly one fragment (the toolkit's RLE
//   decoder finds a frame by counting fragments; a single frame over several fragments, which
//   it joins, is decoded), or holds an empty fragment (that decoder reads a frame's first
//   fragment without checking that it holds any data).
OFCondition CheckFragmentsForToolkit(DcmDataset& dataset, DcmPixelData& compressed, Uint32 frames);

// The first of those checks alone, on a count of fragments (the offset table not counted).
OFCondition CheckFragmentCountForToolkit(uint64_t fragments, Uint32 frames);

// Fragments beyond one per frame that the toolkit's decoders are handed at most: a frame of a
// gigabyte still fits in fragments of 64 KiB, and walking them by index stays within a fraction
// of a second.
inline constexpr unsigned long kMaxExtraFragments = 16384;
