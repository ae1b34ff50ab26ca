#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Expands segmented palette data (a series of discrete, linear and indirect segments) into the
// table of `entries` values it describes. Nothing when the data are malformed: an unknown
// opcode, a linear segment with no value before it, a segment running past the data, an
// indirect segment that points outside the data or at another indirect segment, or a table
// whose length is not `entries`.
std::optional<std::vector<uint16_t>> ExpandSegmentedPalette(std::span<const uint16_t> segments,
                                                            size_t entries);
