#include "platform/FileUrl.h"

#include "platform/TextEncoding.h"

namespace platform {

std::wstring LocalPathOfUrl(const QUrl& url) {
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return FromUtf8KeepingBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace platform
