#include "platform/FileUrl.h"

#include <QByteArray>

namespace platform {

std::optional<std::string> LocalPathOfFileUrl(std::string_view argument) {
    constexpr std::string_view kScheme = "file://";
    if (argument.size() < kScheme.size() ||
        !QByteArray(argument.data(), kScheme.size()).toLower().startsWith(kScheme.data()))
        return std::nullopt;
    std::string_view rest = argument.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && QByteArray(host.data(), host.size()).toLower() != "localhost")
        return std::nullopt;
    const std::string_view path = rest.substr(slash);
    return QByteArray::fromPercentEncoding(QByteArray(path.data(), path.size())).toStdString();
}

} // namespace platform
