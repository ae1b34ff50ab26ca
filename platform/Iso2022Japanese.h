#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Decodes a DICOM text in the ISO 2022 code extensions of Japanese through iconv's ISO-2022-JP
// family, for the sets the toolkit cannot convert. Escape sequences switch G0 between ASCII
// (ESC ( B), JIS X 0201 Roman (ESC ( J), JIS X 0208 (ESC $ B, ESC $ @) and JIS X 0212
// (ESC $ ( D); ESC ) I designates JIS X 0201 katakana to G1, whose bytes 0xA1..0xDF are
// half-width katakana wherever they stand in a one-byte set. Each value starts in the default
// set, ASCII or, when the first declared set is ISO 2022 IR 13 (jisRomanDefault), JIS X 0201
// Roman with katakana in G1; a delimiter met in a one-byte set returns to it. Nothing when the
// text holds another escape sequence, a byte that no designated set holds or a sequence that
// iconv refuses.
std::optional<std::wstring> DecodeIso2022Japanese(std::string_view text, bool jisRomanDefault,
                                                  std::string_view delimiters);

} // namespace platform
