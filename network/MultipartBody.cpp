#include "network/MultipartBody.h"

#include <QList>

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

std::optional<std::vector<QByteArray>> DicomParts(const QByteArray& contentType,
                                                  const QByteArray& body) {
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
    std::vector<QByteArray> parts;
    for (;;) {
        const qsizetype after = at + delimiter.size();
        if (body.mid(after, 2) == "--")
            return parts; // the close delimiter
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", after);
        if (headersEnd < 0)
            return std::nullopt;
        const qsizetype start = headersEnd + 4;
        const qsizetype end = body.indexOf(nextDelimiter, start);
        if (end < 0)
            return std::nullopt;
        if (IsDicomPart(body.mid(after, headersEnd - after)))
            parts.push_back(body.mid(start, end - start));
        at = end + 2;
    }
}

} // namespace network
