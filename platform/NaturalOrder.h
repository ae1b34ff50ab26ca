#pragma once

#include <string_view>

namespace platform {

// Compares two names in natural order: runs of ASCII digits compare by their value ("IM2"
// before "IM10"), everything else byte by byte. Runs of equal value compare as equal whatever
// their leading zeros, so callers break such ties themselves. Returns < 0, 0 or > 0.
int NaturalCompare(std::string_view a, std::string_view b);

} // namespace platform
