#pragma once

#include "tests/support/DicomFixtures.h"

#include <functional>
#include <vector>

namespace fixtures {

using Bytes = std::vector<Uint8>;

// A raw deflate stream (RFC 1951, no header) of raw.
Bytes Deflate(const Bytes& raw);

// Writes spec (samples of 8 bits or more) under Deflated Image Frame Compression: each frame's
// bytes deflated into a fragment of its own behind an empty offset table, after change(frame,
// stream) had its say.
void WriteDeflatedFrames(const ImageSpec& spec, const std::filesystem::path& path,
                         const std::function<void(int, Bytes&)>& change = {});

} // namespace fixtures
