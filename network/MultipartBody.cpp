#include "network/MultipartBody.h"

#include "platform/MemoryPages.h"

#include <QList>

#include <algorithm>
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

// What a part's headers say: whether it is application/dicom (a part without a type has the
// body's type), and its length when given (-1 when not).
struct PartHeaders {
    bool dicom = true;
    qsizetype length = -1;
};

PartHeaders ReadPartHeaders(const QByteArray& headers) {
    PartHeaders part;
    for (const QByteArray& line : headers.split('\n')) {
        const QByteArray header = line.trimmed().toLower();
        if (header.startsWith("content-type:"))
            part.dicom = header.mid(13).trimmed().startsWith("application/dicom");
        else if (header.startsWith("content-length:"))
            part.length = header.mid(15).trimmed().toLongLong();
    }
    return part;
}

} // namespace

std::optional<CMultipartStream> CMultipartStream::ForType(const QByteArray& contentType,
                                                          qsizetype reserveUpTo) {
    const QByteArray boundary = Boundary(contentType);
    if (boundary.isEmpty() || !contentType.trimmed().toLower().startsWith("multipart/"))
        return std::nullopt;
    return CMultipartStream(boundary, reserveUpTo);
}

CMultipartStream::CMultipartStream(const QByteArray& boundary, qsizetype reserveUpTo)
    : m_delimiter("--" + boundary), m_nextDelimiter("\r\n--" + boundary),
      m_reserveUpTo(reserveUpTo) {}

std::vector<QByteArray> CMultipartStream::Append(QByteArrayView bytes) {
    m_buffer.append(bytes);
    return Steps();
}

std::vector<QByteArray> CMultipartStream::Append(QByteArray bytes) {
    if (m_buffer.isEmpty())
        m_buffer = std::move(bytes);
    else
        m_buffer.append(bytes);
    return Steps();
}

std::vector<QByteArray> CMultipartStream::Finish() {
    m_partLength = -1;
    return Steps();
}

std::vector<QByteArray> CMultipartStream::Steps() {
    std::vector<QByteArray> parts;
    while (m_stage != Stage::Closed && Step(parts)) {
    }
    return parts;
}

bool CMultipartStream::Step(std::vector<QByteArray>& parts) {
    switch (m_stage) {
    case Stage::Preamble:
        return SkipPreamble();
    case Stage::Delimiter:
        return ReadDelimiter();
    case Stage::Headers:
        return ReadHeaders();
    case Stage::Body:
        return ReadBody(parts);
    case Stage::Closed:
        break;
    }
    return false;
}

qsizetype CMultipartStream::Find(const QByteArray& what) {
    const qsizetype at = m_buffer.indexOf(what, m_searchFrom);
    // What was searched holds no match beginning there: the next search starts where a match
    // could still begin in the bytes appended.
    m_searchFrom = at >= 0 ? 0 : std::max(m_searchFrom, m_buffer.size() - what.size() + 1);
    return at;
}

// Bytes before the first delimiter, which begins the body or follows a line break.
bool CMultipartStream::SkipPreamble() {
    if (m_buffer.size() < m_delimiter.size())
        return false;
    qsizetype at = 0;
    if (!m_buffer.startsWith(m_delimiter)) {
        at = Find(m_nextDelimiter);
        if (at < 0)
            return false;
        at += 2;
    }
    m_buffer.remove(0, at);
    m_stage = Stage::Delimiter;
    return true;
}

// A delimiter line: the close delimiter ends the body, another begins a part.
bool CMultipartStream::ReadDelimiter() {
    if (m_buffer.size() < m_delimiter.size() + 2)
        return false;
    const bool close = QByteArrayView(m_buffer).sliced(m_delimiter.size(), 2) == "--";
    m_stage = close ? Stage::Closed : Stage::Headers;
    if (close)
        m_buffer.clear();
    return true;
}

// The part's headers, up to the empty line (the delimiter line's end before them).
bool CMultipartStream::ReadHeaders() {
    m_searchFrom = std::max(m_searchFrom, m_delimiter.size());
    const qsizetype end = Find("\r\n\r\n");
    if (end < 0)
        return false;
    const PartHeaders part =
        ReadPartHeaders(m_buffer.sliced(m_delimiter.size(), end - m_delimiter.size()));
    m_dicomPart = part.dicom;
    m_partLength = part.length;
    m_buffer.remove(0, end + 4);
    // An array grown by appending would hold up to twice the part's bytes in the cache.
    if (part.dicom && part.length > 0 && part.length <= m_reserveUpTo) {
        m_buffer.reserve(part.length + m_nextDelimiter.size() + kPiece);
        if (m_buffer.size() < part.length)
            platform::PopulateForWriting(m_buffer.data() + m_buffer.size(),
                                         size_t(part.length - m_buffer.size()));
    }
    m_stage = Stage::Body;
    return true;
}

// Where the part ends: where its headers say, when its delimiter is there, else at the first
// delimiter; -1 while the buffer does not tell yet. A part is not searched while its length is
// still to come: searching it costs more than copying it.
qsizetype CMultipartStream::PartEnd() {
    if (m_partLength >= 0) {
        // Subtracted, not added: a length from the headers may be as large as they say.
        if (m_buffer.size() - m_nextDelimiter.size() < m_partLength)
            return -1;
        if (QByteArrayView(m_buffer).sliced(m_partLength).startsWith(m_nextDelimiter))
            return m_partLength;
        m_partLength = -1; // a length that is wrong: the delimiter decides
    }
    return Find(m_nextDelimiter);
}

bool CMultipartStream::ReadBody(std::vector<QByteArray>& parts) {
    const qsizetype end = PartEnd();
    if (end < 0)
        return false;
    const qsizetype rest = m_buffer.size() - (end + 2);
    if (!m_dicomPart) {
        m_buffer.remove(0, end + 2);
    } else if (rest <= end) {
        // Fewer bytes follow than the part holds: those are copied and the part keeps the
        // buffer (cutting an unshared array at its end copies nothing).
        QByteArray after = m_buffer.sliced(end + 2);
        m_buffer.truncate(end);
        if (m_buffer.capacity() - end > end / 8)
            m_buffer.squeeze(); // grown without a length: its array shrinks in place
        parts.push_back(std::exchange(m_buffer, std::move(after)));
    } else {
        parts.push_back(m_buffer.first(end));
        m_buffer.remove(0, end + 2); // moves the array's start: nothing copied
    }
    m_stage = Stage::Delimiter;
    return true;
}

std::optional<std::vector<QByteArray>> DicomParts(const QByteArray& contentType, QByteArray body) {
    std::optional<CMultipartStream> stream = CMultipartStream::ForType(contentType);
    if (!stream)
        return std::nullopt;
    std::vector<QByteArray> parts = stream->Append(std::move(body));
    for (QByteArray& part : stream->Finish())
        parts.push_back(std::move(part));
    if (!stream->Closed())
        return std::nullopt;
    return parts;
}

} // namespace network
