#include "platform/ArgumentText.h"

#include "platform/TextEncoding.h"

namespace platform {

// The wide form holds code points; QString holds UTF-16 units. Each code point is carried over
// as its units by hand, since Qt's own conversions replace the lone surrogates that keep bytes.
QString ArgumentText(std::string_view bytes) {
    QString text;
    for (const wchar_t c : FromUtf8KeepingBytes(bytes)) {
        const char32_t point = static_cast<char32_t>(c);
        if (QChar::requiresSurrogates(point)) {
            text.append(QChar(QChar::highSurrogate(point)));
            text.append(QChar(QChar::lowSurrogate(point)));
        } else {
            text.append(QChar(static_cast<char16_t>(point)));
        }
    }
    return text;
}

std::string ArgumentBytes(const QString& text) {
    std::wstring wide;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            wide.push_back(static_cast<wchar_t>(QChar::surrogateToUcs4(unit, text[i + 1])));
            ++i;
        } else {
            wide.push_back(static_cast<wchar_t>(unit.unicode()));
        }
    }
    return ToUtf8KeepingBytes(wide);
}

} // namespace platform
