#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

namespace network {

// A multipart/related body (a WADO-RS answer) read as it arrives: each Append returns the
// application/dicom parts its bytes complete, in order, each exactly the bytes between its
// headers and the next delimiter; the toolkit reads them as files. A part is handed over without
// a copy where the bytes after it are fewer than its own (the last part of a body read whole, a
// part followed by the rest of a piece), so a body appended in pieces of kPiece bytes is copied
// once, into arrays of its parts' sizes: fresh memory is what a series costs most.
class CMultipartStream {
public:
    // Bytes a caller reading a body in pieces appends at a time; room for them is left beyond a
    // part of known length.
    static constexpr qsizetype kPiece = qsizetype{16} << 10;

    // Nothing when contentType is not multipart or names no boundary. A part whose headers give
    // its length, up to reserveUpTo bytes, is read into an array of that size.
    static std::optional<CMultipartStream> ForType(const QByteArray& contentType,
                                                   qsizetype reserveUpTo = 0);

    std::vector<QByteArray> Append(QByteArrayView bytes);
    // The same for bytes in an array of their own, which the stream takes when it holds nothing.
    std::vector<QByteArray> Append(QByteArray bytes);
    // The parts the end of the body completes: a part whose headers gave a length beyond it ends
    // at its delimiter.
    std::vector<QByteArray> Finish();
    // Whether the close delimiter was read: the body ended as it should.
    bool Closed() const { return m_stage == Stage::Closed; }
    // Bytes held for a step not yet complete (a part, its headers, a preamble).
    qsizetype Pending() const { return m_buffer.size(); }

private:
    CMultipartStream(const QByteArray& boundary, qsizetype reserveUpTo);
    enum class Stage { Preamble, Delimiter, Headers, Body, Closed };
    // One step from the stage's start; false when the buffer ends before the step does.
    bool Step(std::vector<QByteArray>& parts);
    bool SkipPreamble();
    bool ReadDelimiter();
    bool ReadHeaders();
    bool ReadBody(std::vector<QByteArray>& parts);
    qsizetype PartEnd();
    std::vector<QByteArray> Steps();
    // The first from `from` of what, or -1; from there on the next search resumes.
    qsizetype Find(const QByteArray& what);

    QByteArray m_delimiter;     // "--" boundary
    QByteArray m_nextDelimiter; // CRLF "--" boundary: the end of a part
    QByteArray m_buffer;        // from the current stage's start
    qsizetype m_searchFrom = 0; // where the current stage's search resumes in m_buffer
    Stage m_stage = Stage::Preamble;
    qsizetype m_reserveUpTo;
    bool m_dicomPart = false;    // the part being read is application/dicom
    qsizetype m_partLength = -1; // the part's length as its headers give it, -1 when not
};

// The application/dicom parts of a whole multipart body; nothing when contentType names no
// boundary or the body does not end with its close delimiter. The last part shares body's bytes
// when it is longer than the close delimiter after it (a body moved in is not copied).
std::optional<std::vector<QByteArray>> DicomParts(const QByteArray& contentType, QByteArray body);

} // namespace network
