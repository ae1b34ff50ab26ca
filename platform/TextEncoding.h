#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 form of a wide text. Code points that UTF-8 cannot carry (surrogates, values above
// U+10FFFF) become U+FFFD so that the result is always valid UTF-8.
std::string ToUtf8(std::wstring_view text);

// Wide text from UTF-8. Malformed sequences become U+FFFD, one per offending byte.
std::wstring FromUtf8(std::string_view text);

} // namespace platform
