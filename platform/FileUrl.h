#pragma once

#include <QUrl>

#include <string>

namespace platform {

// The path of a local file URL (a drop's), its percent-escapes turned back into the bytes they
// stand for and read as FromUtf8KeepingBytes reads names, so that a name that is not UTF-8
// ("caf%E9") keeps its bytes as on the command line. QUrl::toLocalFile decodes the escapes as
// UTF-8 and replaces a malformed byte with U+FFFD, which names no file.
std::wstring LocalPathOfUrl(const QUrl& url);

} // namespace platform
