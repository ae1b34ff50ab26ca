#pragma once

#include "tests/support/DicomFixtures.h"

#include <functional>
#include <vector>

namespace fixtures {

using Bytes = std::vector<Uint8>;

// A raw deflate stream (RFC 1951, no header) of raw.
Bytes Deflate(const Bytes& raw);

inline constexpr const char* kDeflatedFrames = "1.2.840.10008.1.2.8.1";
inline constexpr const char* kEncapsulatedUncompressed = "1.2.840.10008.1.2.1.98";

// Writes spec (samples of 8 bits or more) under syntax, kDeflatedFrames or
// kEncapsulatedUncompressed: each frame's bytes, deflated for the first, in a fragment of its own
// behind an empty offset table, after change(frame, fragment) had its say.
void WriteFragmentFrames(const ImageSpec& spec, const std::filesystem::path& path,
                         const char* syntax, const std::function<void(int, Bytes&)>& change = {});

} // namespace fixtures
