#include "display/ViewportComposer.h"

#include "display/OverlayTexts.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr QRgb kTextColour = 0xDDDDDD;
constexpr int kTextPixelSize = 12;

// The top-left corner of line's text in the composer's font.
QPoint TopLeft(const OverlayText& line, const QFontMetrics& metrics) {
    QPoint at = line.position;
    switch (line.anchor) {
    case TextAnchor::TopLeft:
        break;
    case TextAnchor::TopCentre:
        at.rx() -= metrics.horizontalAdvance(line.text) / 2;
        break;
    case TextAnchor::EndOfMarker:
        at.rx() +=
            metrics.horizontalAdvance(QStringLiteral("[L]")) - metrics.horizontalAdvance(line.text);
        break;
    }
    return at;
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
    QImage picture = BlackPicture();
    m_table.Update(view.level, view.width, image.m_bInverted);
    surface.StretchDraw(picture, view.panX, view.panY, ZoomedSize(view.zoom, image.m_nWidth),
                        ZoomedSize(view.zoom, image.m_nHeight), image, m_table);
    DrawTexts(picture, info);
    return picture;
}

QImage CViewportComposer::Compose(const Zentrel::CColourImage& image, CDIBSectionLite& surface,
                                  const ViewSettings& view, const StudyInfo& info) {
    QImage picture = BlackPicture();
    surface.StretchDraw(picture, view.panX, view.panY, ZoomedSize(view.zoom, image.m_nWidth),
                        ZoomedSize(view.zoom, image.m_nHeight), image);
    DrawTexts(picture, info);
    return picture;
}

QImage CViewportComposer::BlackPicture() {
    QImage picture(kViewportSize, kViewportSize, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

void CViewportComposer::DrawTexts(QImage& picture, const StudyInfo& info) {
    if (m_textInfo != info)
        RenderTextPixels(info);
    auto* pixels = reinterpret_cast<QRgb*>(picture.bits());
    for (int index : m_textPixels)
        pixels[index] = 0xFF000000 | kTextColour;
}

void CViewportComposer::RenderTextPixels(const StudyInfo& info) {
    QImage mask(kViewportSize, kViewportSize, QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        painter.setFont(m_font);
        painter.setPen(QColor::fromRgb(kTextColour));
        const QFontMetrics metrics(m_font);
        for (const OverlayText& line : OverlayTexts(info)) {
            if (line.text.isEmpty())
                continue;
            // The picture's edge cuts long texts.
            const QPoint at = TopLeft(line, metrics);
            painter.drawText(QRect(at.x(), at.y(), kViewportSize - at.x(), kViewportSize - at.y()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
        }
    }
    m_textPixels.clear();
    const auto* pixels = reinterpret_cast<const QRgb*>(mask.constBits());
    for (int i = 0; i < kViewportSize * kViewportSize; ++i)
        if ((pixels[i] & 0xFFFFFF) != 0)
            m_textPixels.push_back(i);
    m_textInfo = info;
}
