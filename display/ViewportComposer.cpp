#include "display/ViewportComposer.h"

#include "display/OverlayTexts.h"
#include "display/StretchMap.h"

#include <QPainter>

namespace {

constexpr QRgb kTextColour = 0xDDDDDD;
constexpr int kTextPixelSize = 12;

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
    QPainter painter(&picture);
    painter.setFont(m_font);
    painter.setPen(QColor::fromRgb(kTextColour));
    for (const OverlayText& line : OverlayTexts(info)) {
        if (line.text.isEmpty())
            continue;
        // The position is the text's top-left corner; the picture's edge cuts long texts.
        const QPoint at = line.position;
        painter.drawText(QRect(at.x(), at.y(), kViewportSize - at.x(), kViewportSize - at.y()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
}
