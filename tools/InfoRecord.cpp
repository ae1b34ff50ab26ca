/*
 * Describes a loaded file either as "key: value" lines or as one JSON object, reading the same
 * LoadResult and changing nothing. The text form reduces the windows to the first linear one and
 * escapes the strings taken from the file. The JSON form keeps all windows, names where spacings
 * and rescale values came from, and writes null for spacings and bit fields that are absent. Both
 * accept a colour image, for which the gray pointer is null, and both end in a newline.
 */
#include "tools/InfoRecord.h"

#include "platform/TextEncoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cstdio>
#include <sstream>

namespace {

using Image = Zentrel::CGrayImage<unsigned short>;

// The shortest text that reads back as the same number.
std::string ShortestText(double value) {
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room here and its error code needs no check. It writes no terminator, hence the string built
    // from the two pointers.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The file's first linear stored window, as the file gives it (Window Center 40000 is 40000),
// or 0 and 0 where it stores none.
std::pair<std::string, std::string> FirstWindowText(const StudyInfo& info) {
    // Windows given as a table have no centre and width to print, so they are passed over: a table
    // followed by 40/400 gives "40" and "400".
    for (const StoredWindow& window : info.storedWindows)
        if (!window.lut)
            return {ShortestText(window.center), ShortestText(window.width)};
    return {"0", "0"};
}

// text with its control characters and backslashes escaped; bytes at or above 0x80 as they are.
std::string Escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative, fall below
        // 0x20 and be escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is doubled so that a value holding a backslash and an n differs from one
        // holding a newline.
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '\r')
            escaped += "\\r";
        else if (byte < 0x20 || byte == 0x7F) {
            // Room for the backslash, the x, two digits and the terminator: byte 0x1B becomes
            // \x1B.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else
            escaped += c;
    }
    return escaped;
}

// A decoded text as UTF-8.
std::string Utf8(const std::wstring& text) {
    return platform::ToUtf8(text);
}

// Bytes as JSON text: UTF-8 as it is, each byte that is not UTF-8 as "\xNN" (which a UTF-8
// path can also hold: such names are rare, and "fileIsUtf8" tells them apart).
QString BytesText(const std::string& file) {
    const std::wstring wide = platform::FromUtf8KeepingBytes(file);
    std::wstring shown;
    for (const wchar_t c : wide) {
        // Codes in this range stand for single bytes that were not UTF-8: 0xDCE9 is byte 0xE9 and
        // is shown as \xE9. They are surrogates, which valid UTF-8 cannot encode, so no real
        // character is caught here.
        if (c >= 0xDC80 && c <= 0xDCFF) {
            wchar_t hex[5];
            std::swprintf(hex, 5, L"\\x%02X", unsigned(c - 0xDC00));
            shown += hex;
        } else {
            shown += c;
        }
    }
    return QString::fromStdWString(shown);
}

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8);
}

QJsonArray Windows(const StudyInfo& info) {
    QJsonArray windows;
    for (const StoredWindow& window : info.storedWindows) {
        QJsonObject object{{"explanation", Q(Utf8(window.explanation))}};
        // An entry has either "lut" or "center" and "width", never both, so a reader must test
        // which keys are there. The entry count is cast because QJsonValue has no constructor for
        // size_t and the call would be ambiguous.
        if (window.lut) {
            object["lut"] = QJsonObject{{"first", window.lut->first},
                                        {"bits", window.lut->bits},
                                        {"entries", qint64(window.lut->entries.size())}};
        } else {
            object["center"] = window.center;
            object["width"] = window.width;
        }
        windows.append(object);
    }
    return windows;
}

QString SourceName(ValueSource source) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // source added later.
    switch (source) {
    case ValueSource::TopLevel:
        return "top level";
    case ValueSource::PerFrame:
        return "per-frame functional group";
    case ValueSource::Shared:
        return "shared functional group";
    case ValueSource::Absent:
        break;
    }
    return "none";
}

// A spacing with its source, or null where the file stores none.
QJsonValue Spacing(const StoredSpacing& spacing) {
    // Null keeps a spacing the file lacks apart from one stored as 0.
    if (spacing.source == ValueSource::Absent)
        return QJsonValue::Null;
    return QJsonObject{
        {"row", spacing.row}, {"column", spacing.column}, {"source", SourceName(spacing.source)}};
}

// An empty optional becomes null, so an absent attribute is not mistaken for 0.
QJsonValue Number(const std::optional<int>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject Bits(const PixelDescription& description) {
    return {{"allocated", Number(description.bitsAllocated)},
            {"stored", Number(description.bitsStored)},
            {"highBit", Number(description.highBit)},
            {"pixelRepresentation", Number(description.pixelRepresentation)}};
}

// The type goes through BytesText, so bytes in it that are not UTF-8 stay visible. The source is
// "none" where the rescale is marked absent, though slope and intercept are written all the same.
QJsonObject Rescale(const StoredRescale& rescale) {
    return {{"slope", rescale.slope},
            {"intercept", rescale.intercept},
            {"type", BytesText(rescale.type)},
            {"source", SourceName(rescale.source)}};
}

} // namespace

std::string TextRecord(const std::string& file, const LoadResult& result) {
    const StudyInfo& info = result.info;
    // Null for a colour image, which is then reported as not inverted.
    const Image* gray = result.image.AsGray();
    std::ostringstream text;
    const auto [center, width] = FirstWindowText(info);
    // Each string from the file passes through Escaped, including the path, since a file name may
    // hold a newline too; a new text field needs the same to keep one line per key.
    text << "file: " << Escaped(file) << '\n'
         << "windowCenter: " << center << '\n'
         << "windowWidth: " << width << '\n'
         << "pixelSpacing: " << ShortestText(info.pixelSpacing) << '\n'
         << "patientName: " << Escaped(Utf8(info.patientName)) << '\n'
         << "patientId: " << Escaped(Utf8(info.patientId)) << '\n'
         << "patientBirthDate: " << Escaped(Utf8(info.patientBirthDate)) << '\n'
         << "patientSex: " << Escaped(Utf8(info.patientSex)) << '\n'
         << "studyDate: " << Escaped(Utf8(info.studyDate)) << '\n'
         << "acquisitionTime: " << Escaped(Utf8(info.acquisitionTime)) << '\n'
         << "seriesDescription: " << Escaped(Utf8(info.seriesDescription)) << '\n'
         << "transferSyntax: " << Escaped(info.transferSyntax) << '\n'
         << "size: " << result.image.Width() << 'x' << result.image.Height() << '\n'
         << "inverted: " << (gray && gray->m_bInverted ? 1 : 0) << '\n'
         << "colour: " << (result.image.IsColour() ? 1 : 0) << '\n'
         << "photometric: " << Escaped(result.photometric) << '\n'
         << "frames: " << info.frameCount << '\n';
    return text.str();
}

std::string JsonRecord(const std::string& file, const LoadResult& result) {
    const StudyInfo& info = result.info;
    const Image* gray = result.image.AsGray();
    // QJsonObject keeps its keys sorted, so the output does not follow the order of this list.
    // "fileIsUtf8" converts the path to wide text and back: only a path that survives unchanged is
    // UTF-8.
    const QJsonObject record{
        {"file", BytesText(file)},
        {"fileIsUtf8", platform::ToUtf8(platform::FromUtf8(file)) == file},
        {"windows", Windows(info)},
        {"pixelSpacing", Spacing(result.description.pixelSpacing)},
        {"imagerPixelSpacing", Spacing(result.description.imagerPixelSpacing)},
        {"patientName", Q(Utf8(info.patientName))},
        {"patientId", Q(Utf8(info.patientId))},
        {"patientBirthDate", Q(Utf8(info.patientBirthDate))},
        {"patientSex", Q(Utf8(info.patientSex))},
        {"studyDate", Q(Utf8(info.studyDate))},
        {"acquisitionTime", Q(Utf8(info.acquisitionTime))},
        {"seriesDescription", Q(Utf8(info.seriesDescription))},
        {"transferSyntax", Q(info.transferSyntax)},
        {"transferSyntaxUid", Q(result.description.transferSyntaxUid)},
        {"bits", Bits(result.description)},
        {"rescale", Rescale(result.description.rescale)},
        {"columns", result.image.Width()},
        {"rows", result.image.Height()},
        {"inverted", gray && gray->m_bInverted},
        {"colour", result.image.IsColour()},
        {"photometric", Q(result.photometric)},
        {"frames", info.frameCount},
    };
    // Compact output holds no line breaks, and those inside strings are escaped, so the newline
    // added here is the only one and ends the record.
    return QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString() + '\n';
}
