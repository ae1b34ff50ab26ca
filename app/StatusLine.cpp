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

QString ProbeText(int column, int row, const QString& value, bool hounsfield) {
    return QStringLiteral("column %1, row %2: %3%4")
        .arg(column)
        .arg(row)
        .arg(value)
        .arg(hounsfield ? QStringLiteral(" HU") : QString());
}

QString ProbeColourText(int column, int row, int red, int green, int blue) {
    return QStringLiteral("column %1, row %2: R %3 G %4 B %5")
        .arg(column)
        .arg(row)
        .arg(red)
        .arg(green)
        .arg(blue);
}

QString WindowChoiceText(int index, int count, const QString& explanation) {
    const QString choice = QStringLiteral("window %1 of %2").arg(index + 1).arg(count);
    return explanation.isEmpty() ? choice : choice + QStringLiteral(": ") + explanation;
}

QString StatusWithWindow(const QString& fileStatus, const QString& window) {
    return window.isEmpty() ? fileStatus : fileStatus + QStringLiteral("  ") + window;
}

QString StatusWithProbe(const QString& fileStatus, const QString& probe) {
    return probe.isEmpty() ? fileStatus : fileStatus + QStringLiteral("    ") + probe;
}
