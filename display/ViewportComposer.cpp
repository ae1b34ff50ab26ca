#include "display/ViewportComposer.h"

#include "display/StretchMap.h"

#include <QPainter>
#include <QString>

#include <cstdio>

namespace {

constexpr QRgb kTextColour = 0xDDDDDD;
constexpr int kTextPixelSize = 12;

QString Formatted(const char* format, auto value) {
    char buffer[100]; // 99 characters and the terminator; longer lines are cut
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

} // namespace

CViewportComposer::CViewportComposer(const QFont& font) : m_font(font) {
    m_font.setPixelSize(kTextPixelSize);
    // Crisp single-colour text, as a plain text-out draws it.
    m_font.setStyleStrategy(QFont::NoAntialias);
}

QImage CViewportComposer::Compose(const Zentrel::CGrayImage<unsigned short>& image,
                                  CDIBSectionLite& surface, const ViewSettings& view,
                                  const StudyInfo& info) {
    QImage picture(kViewportSize, kViewportSize, QImage::Format_RGB32);
    picture.fill(Qt::black);
    const bool surfaceFits =
        surface.Width() == image.m_nWidth && surface.Height() == image.m_nHeight;
    if (!surface.IsEmpty() && surfaceFits) {
        MapShownPixels(image, surface, view);
        surface.StretchDraw(picture, view.panX, view.panY, ZoomedSize(view.zoom, image.m_nWidth),
                            ZoomedSize(view.zoom, image.m_nHeight));
    }
    DrawTexts(picture, info);
    return picture;
}

void CViewportComposer::MapShownPixels(const Zentrel::CGrayImage<unsigned short>& image,
                                       CDIBSectionLite& surface, const ViewSettings& view) {
    const int zoomedWidth = ZoomedSize(view.zoom, image.m_nWidth);
    const int zoomedHeight = ZoomedSize(view.zoom, image.m_nHeight);
    if (zoomedWidth <= 0 || zoomedHeight <= 0)
        return;
    m_table.Update(view.level, view.width, image.m_bInverted);
    const StretchMap columns(view.panX, zoomedWidth, image.m_nWidth, kViewportSize);
    const StretchMap rows(view.panY, zoomedHeight, image.m_nHeight, kViewportSize);
    int previousRow = -1;
    for (int dy = rows.first; dy < rows.last; ++dy) {
        const int y = rows.SourceOf(dy);
        if (y == previousRow)
            continue;
        previousRow = y;
        const auto row = image.begin() + static_cast<ptrdiff_t>(y) * image.m_nWidth;
        for (int x : columns.sources)
            surface.SetPixelColor(x, y, m_table[row[x]] * 0x010101u);
    }
}

void CViewportComposer::DrawTexts(QImage& picture, const StudyInfo& info) const {
    const struct {
        int x;
        int y;
        QString text;
    } lines[] = {
        {5, 5, QString::fromStdWString(info.patientName)},
        {5, 20, QString::fromStdWString(info.patientId)},
        {5, 35, QString::fromStdWString(info.patientBirthDate)},
        {5, 50, QString::fromStdWString(info.patientSex)},
        {5, 65, QString::fromStdWString(info.studyDate)},
        {5, 80, QString::fromStdWString(info.acquisitionTime)},
        {5, 95, QString::fromStdWString(info.seriesDescription)},
        {5, 120, Formatted("Level: %d", int{info.windowCenter})},
        {5, 135, Formatted("Width: %d", int{info.windowWidth})},
        {5, 150, Formatted("Spacing: %4.4f", info.pixelSpacing)},
        {5, 246, QStringLiteral("[R]")},
        {492, 246, QStringLiteral("[L]")},
    };
    QPainter painter(&picture);
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgb(kTextColour));
    for (const auto& line : lines) {
        if (line.text.isEmpty())
            continue;
        // The position is the text's top-left corner; the picture's edge cuts long texts.
        painter.drawText(QRect(line.x, line.y, kViewportSize - line.x, kViewportSize - line.y),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
}
