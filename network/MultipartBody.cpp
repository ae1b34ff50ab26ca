#include "network/MultipartBody.h"

#include <QList>

#include <utility>

namespace network {
namespace {

// The boundary parameter of a Content-Type value, unquoted.
QByteArray Boundary(const QByteArray& contentType) {
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("boundary="))
            continue;
        QByteArray value = trimmed.mid(9);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

bool IsDicomPart(const QByteArray& headers) {
    for (const QByteArray& line : headers.split('\n')) {
        const QByteArray header = line.trimmed().toLower();
        if (header.startsWith("content-type:"))
            return header.mid(13).trimmed().startsWith("application/dicom");
    }
    return true; // a part without a type has the body's type
}

} // namespace

std::optional<std::vector<QByteArray>> DicomParts(const QByteArray& contentType, QByteArray body) {
    const QByteArray boundary = Boundary(contentType);
    if (boundary.isEmpty() || !contentType.trimmed().toLower().startsWith("multipart/"))
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray nextDelimiter = "\r\n" + delimiter;
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf(nextDelimiter);
    if (at < 0)
        return std::nullopt;
    if (at > 0)
        at += 2;
    std::vector<std::pair<qsizetype, qsizetype>> spans; // each part's first byte and its end
    for (;;) {
        const qsizetype after = at + delimiter.size();
        if (body.mid(after, 2) == "--")
            break; // the close delimiter
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", after);
        if (headersEnd < 0)
            return std::nullopt;
        const qsizetype start = headersEnd + 4;
        const qsizetype end = body.indexOf(nextDelimiter, start);
        if (end < 0)
            return std::nullopt;
        if (IsDicomPart(body.mid(after, headersEnd - after)))
            spans.emplace_back(start, end);
        at = end + 2;
    }
    std::vector<QByteArray> parts;
    for (size_t i = 0; i + 1 < spans.size(); ++i)
        parts.push_back(body.mid(spans[i].first, spans[i].second - spans[i].first));
    if (!spans.empty()) {
        // The last part keeps the body's own bytes: cutting an unshared array at both ends
        // copies nothing, where a copy of half a megabyte an instance cost a third of the
        // prefetch's processor time.
        body.truncate(spans.back().second);
        body.remove(0, spans.back().first);
        parts.push_back(std::move(body));
    }
    return parts;
}

} // namespace network
