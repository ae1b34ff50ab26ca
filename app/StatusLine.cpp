#include "app/StatusLine.h"

#include <QLocale>

QString StatusLoaded(const QString& fileName, int width, int height) {
    return QStringLiteral("%1  %2 × %3")
        .arg(fileName, QString::number(width), QString::number(height));
}

QString StatusNotShown(const QString& fileName, std::string_view reason) {
    return fileName + QLatin1Char(' ') +
           QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
}

QString StatusAfterLoad(const QString& fileName, const LoadResult& result) {
    if (!result.Shown())
        return StatusNotShown(fileName, result.reason);
    return StatusLoaded(fileName, result.image.Width(), result.image.Height());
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

QString CineText(double rate, bool playing, long long skipped) {
    QString text = QStringLiteral("%1 at %2 frames/s")
                       .arg(playing ? QStringLiteral("playing") : QStringLiteral("paused"))
                       .arg(rate, 0, 'g', 3);
    if (skipped > 0)
        text += QStringLiteral(", %1 skipped").arg(skipped);
    return text;
}

QString ScanProgressText(size_t read, size_t total) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Reading %1 of %2 files")
        .arg(english.toString(qulonglong{read}), english.toString(qulonglong{total}));
}

QString StatusWithScan(const QString& fileStatus, const QString& progress) {
    if (progress.isEmpty() || fileStatus.isEmpty())
        return fileStatus + progress;
    return fileStatus + QStringLiteral("    ") + progress;
}

QString StatusWithProbe(const QString& fileStatus, const QString& probe) {
    return probe.isEmpty() ? fileStatus : fileStatus + QStringLiteral("    ") + probe;
}
