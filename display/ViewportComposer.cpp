#include "display/ViewportComposer.h"

#include "display/OverlayTexts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr QRgb kTextColour = 0xDDDDDD;
constexpr QRgb kOutlineColour = 0x000000;
// Overlay planes are drawn in a saturated colour, which no gray level matches.
constexpr QRgb kOverlayColour = 0xFF00FF;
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
    if (view.lut)
        m_table.Update(view.lut, image.m_bInverted);
    else
        m_table.Update(view.level, view.width, image.m_bInverted);
    surface.StretchDraw(picture, view.panX, view.panY, ZoomedSize(view.zoom, image.m_nWidth),
                        ZoomedSize(view.zoom, image.m_nHeight), image, m_table);
    DrawOverlays(picture, view, info, image.m_nWidth, image.m_nHeight);
    DrawTexts(picture, OverlayTexts(info, &view));
    return picture;
}

QImage CViewportComposer::Compose(const Zentrel::CColourImage& image, CDIBSectionLite& surface,
                                  const ViewSettings& view, const StudyInfo& info) {
    QImage picture = BlackPicture();
    surface.StretchDraw(picture, view.panX, view.panY, ZoomedSize(view.zoom, image.m_nWidth),
                        ZoomedSize(view.zoom, image.m_nHeight), image);
    DrawOverlays(picture, view, info, image.m_nWidth, image.m_nHeight);
    DrawTexts(picture, OverlayTexts(info, nullptr));
    return picture;
}

QImage CViewportComposer::BlackPicture() {
    QImage picture(kViewportSize, kViewportSize, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

// Each viewport pixel that shows an image pixel of an overlay plane takes the overlay colour,
// through the same nearest-pixel stretch as the image.
void CViewportComposer::DrawOverlays(QImage& picture, const ViewSettings& view,
                                     const StudyInfo& info, int width, int height) {
    const OverlayBitmap& overlays = info.overlays;
    if (!view.overlays || overlays.empty() || overlays.width != width || overlays.height != height)
        return;
    const StretchMap columns(view.panX, ZoomedSize(view.zoom, width), width, kViewportSize);
    const StretchMap rows(view.panY, ZoomedSize(view.zoom, height), height, kViewportSize);
    for (int y = rows.first; y < rows.last; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const int row = rows.sources[static_cast<size_t>(y - rows.first)];
        for (int x = columns.first; x < columns.last; ++x)
            if (overlays.At(columns.sources[static_cast<size_t>(x - columns.first)], row))
                line[x] = 0xFF000000 | kOverlayColour;
    }
}

void CViewportComposer::DrawTexts(QImage& picture, const Texts& texts) {
    if (m_texts != texts)
        RenderTextPixels(texts);
    auto* pixels = reinterpret_cast<QRgb*>(picture.bits());
    for (int index : m_outlinePixels)
        pixels[index] = 0xFF000000 | kOutlineColour;
    for (int index : m_textPixels)
        pixels[index] = 0xFF000000 | kTextColour;
}

void CViewportComposer::RenderTextPixels(const Texts& texts) {
    QImage mask(kViewportSize, kViewportSize, QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
        QPainter painter(&mask);
        painter.setFont(m_font);
        painter.setPen(QColor::fromRgb(kTextColour));
        const QFontMetrics metrics(m_font);
        for (const OverlayText& line : texts) {
            if (line.text.isEmpty())
                continue;
            // The picture's edge cuts long texts.
            const QPoint at = TopLeft(line, metrics);
            painter.drawText(QRect(at.x(), at.y(), kViewportSize - at.x(), kViewportSize - at.y()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line.text);
        }
    }
    m_textPixels.clear();
    m_outlinePixels.clear();
    const auto* pixels = reinterpret_cast<const QRgb*>(mask.constBits());
    for (int i = 0; i < kViewportSize * kViewportSize; ++i)
        if ((pixels[i] & 0xFFFFFF) != 0)
            m_textPixels.push_back(i);
    // The outline is every unlit pixel next to a lit one, diagonals included.
    std::vector<uint8_t> outline(size_t{kViewportSize} * kViewportSize, 0);
    for (int index : m_textPixels) {
        const int x = index % kViewportSize;
        const int y = index / kViewportSize;
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, kViewportSize - 1); ++ny)
            for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, kViewportSize - 1); ++nx)
                outline[static_cast<size_t>(ny * kViewportSize + nx)] = 1;
    }
    for (int index : m_textPixels)
        outline[static_cast<size_t>(index)] = 0;
    for (int i = 0; i < kViewportSize * kViewportSize; ++i)
        if (outline[static_cast<size_t>(i)])
            m_outlinePixels.push_back(i);
    m_texts = texts;
}
