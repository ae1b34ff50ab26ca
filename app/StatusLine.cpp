#include "app/StatusLine.h"

namespace {

// A reason as the middle of a sentence: "Not a regular file" reads "not a regular file", while
// a leading abbreviation ("I/O ...", "DICM ...") keeps its case.
QString Lowered(std::string_view reason) {
    QString text = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    if (text.size() >= 2 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

QString StatusLoaded(const QString& fileName, int width, int height) {
    return QStringLiteral("%1  %2 × %3")
        .arg(fileName, QString::number(width), QString::number(height));
}

QString StatusNotLoaded(const QString& fileName, std::string_view reason) {
    return QStringLiteral("%1 was not loaded: %2").arg(fileName, Lowered(reason));
}

QString StatusNoImage(const QString& fileName, std::string_view reason) {
    return QStringLiteral("%1 has no image to show: %2").arg(fileName, Lowered(reason));
}

QString StatusAfterLoad(const QString& fileName, const LoadResult& result, int width, int height) {
    switch (result.status) {
    case LoadStatus::NotRead:
        return StatusNotLoaded(fileName, result.reason);
    case LoadStatus::NotDecoded:
    case LoadStatus::NotShown:
        return StatusNoImage(fileName, result.reason);
    case LoadStatus::LoadedGray:
    case LoadStatus::LoadedColour:
        break;
    }
    return StatusLoaded(fileName, width, height);
}
