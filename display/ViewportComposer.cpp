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
    for (size_t i = 0; i < texts.size(); ++i)
        if (!m_texts[i] || m_texts[i]->text != texts[i])
            m_texts[i] = RenderText(texts[i]);
    // Outlines first, so that no outline covers a neighbouring line's text.
    auto* pixels = reinterpret_cast<QRgb*>(picture.bits());
    for (const std::optional<RenderedText>& text : m_texts)
        for (int index : text->outline)
            pixels[index] = 0xFF000000 | kOutlineColour;
    for (const std::optional<RenderedText>& text : m_texts)
        for (int index : text->lit)
            pixels[index] = 0xFF000000 | kTextColour;
}

// The text is drawn into a band of the picture's width one pixel taller than a line on each
// side, the room its outline needs.
CViewportComposer::RenderedText CViewportComposer::RenderText(const OverlayText& text) const {
    RenderedText rendered{text, {}, {}};
    if (text.text.isEmpty())
        return rendered;
    const QFontMetrics metrics(m_font);
    const QPoint at = TopLeft(text, metrics);
    const int top = std::max(at.y() - 1, 0);
    const int bottom = std::min(at.y() + metrics.height() + 1, kViewportSize);
    if (top >= bottom)
        return rendered;
    QImage band(kViewportSize, bottom - top, QImage::Format_RGB32);
    band.fill(Qt::black);
    {
        QPainter painter(&band);
        painter.setFont(m_font);
        painter.setPen(QColor::fromRgb(kTextColour));
        painter.translate(0, -top);
        // The picture's edge cuts long texts.
        painter.drawText(QRect(at.x(), at.y(), kViewportSize - at.x(), kViewportSize - at.y()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text.text);
    }
    const int rows = band.height();
    std::vector<uint8_t> lit(size_t(kViewportSize) * size_t(rows), 0);
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        for (int x = 0; x < kViewportSize; ++x)
            lit[size_t(y) * kViewportSize + size_t(x)] = (line[x] & 0xFFFFFF) != 0;
    }
    // The outline is every unlit pixel next to a lit one, diagonals included.
    auto litAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kViewportSize && y < rows &&
               lit[size_t(y) * kViewportSize + size_t(x)];
    };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < kViewportSize; ++x) {
            const int index = (top + y) * kViewportSize + x;
            if (litAt(x, y)) {
                rendered.lit.push_back(index);
                continue;
            }
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy)
                for (int dx = -1; dx <= 1 && !touches; ++dx)
                    touches = litAt(x + dx, y + dy);
            if (touches)
                rendered.outline.push_back(index);
        }
    }
    return rendered;
}
