#pragma once

#include "platform/ReadOnlyFile.h"

#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstdint>
#include <memory>

// The encapsulated pixel data of a single frame, read from the file as one fragment: the items
// at offset (the offset table first, then the frame's fragments, then the sequence's delimiter)
// with the fragments' values joined under an empty offset table, under xfer. The toolkit would
// make an object of every fragment (a million cost it over a second); a frame's fragments joined
// are its codestream, whatever their number. Null where the items are not the count given, or
// the rest of the file holds more than kMaxJoinedBytes.
std::unique_ptr<DcmPixelData> JoinedFragments(const platform::ReadOnlyFile& file, uint64_t offset,
                                              uint64_t items, E_TransferSyntax xfer);

inline constexpr uint64_t kMaxJoinedBytes = uint64_t{1} << 30;
