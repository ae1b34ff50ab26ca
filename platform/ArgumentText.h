#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform {

// Command-line arguments are bytes, like the file names they often are. Their QString form keeps
// every byte as FromUtf8KeepingBytes does (a byte of a malformed sequence becomes a lone
// surrogate), so that ArgumentBytes gives back the same bytes and a name that is not UTF-8 still
// opens the file it names. QFile::decodeName would replace such bytes with U+FFFD.
QString ArgumentText(std::string_view bytes);
std::string ArgumentBytes(const QString& text);

} // namespace platform
