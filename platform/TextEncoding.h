#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 form of a wide text. Code points that UTF-8 cannot carry (surrogates, values above
// U+10FFFF) become U+FFFD so that the result is always valid UTF-8.
std::string ToUtf8(std::wstring_view text);

// Wide text from UTF-8. Malformed sequences become U+FFFD, one per offending byte.
std::wstring FromUtf8(std::string_view text);

// Names on the file system are bytes, mostly UTF-8 but not always (a folder named in Latin-1 on
// an old disc). Their wide form keeps every byte: valid UTF-8 is decoded, and each byte of a
// malformed sequence b (0x80..0xFF) becomes the lone surrogate U+DC00 + b, which no valid UTF-8
// decodes to. ToUtf8KeepingBytes gives the same bytes back, so that a name listed from a folder
// opens the file it names and no other.
std::wstring FromUtf8KeepingBytes(std::string_view bytes);
std::string ToUtf8KeepingBytes(std::wstring_view text);

// How such a text is shown: each kept byte as U+FFFD.
std::wstring ShownWithReplacements(std::wstring_view text);

} // namespace platform
