#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace network {

// The application/dicom parts of a multipart/related body (a WADO-RS answer), in order, each
// exactly the bytes between its headers and the next delimiter; the toolkit reads them as files.
// Nothing when contentType names no boundary or the body is not delimited by it. The last part
// shares body's bytes (a body moved in is not copied).
std::optional<std::vector<QByteArray>> DicomParts(const QByteArray& contentType, QByteArray body);

} // namespace network
