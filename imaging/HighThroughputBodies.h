#pragma once

#include <cstdint>
#include <span>

// OpenJPEG's HTJ2K block decoder asserts that no byte above 0x8F follows a 0xFF byte in a code
// block's data; the distribution builds it with assertions on, so a damaged code block would
// end the process. Every encoder keeps such pairs out of the tile data (they are marker codes),
// so a codestream whose tile data holds one is damaged and is refused before it is decoded.
// SOP and EPH markers (0xFF91, 0xFF92) may stand between packets, and only where the tile's
// coding style (its COD segment's Scod) says they are used: elsewhere they are such pairs too.

// True when data is a raw HTJ2K codestream (its main header holds a CAP marker) whose tile data
// holds a marker code other than SOP and EPH where its coding style allows them. A codestream
// whose structure cannot be followed is left to the decoder, which refuses it.
bool HighThroughputTileDataHoldsMarker(std::span<const uint8_t> data);
