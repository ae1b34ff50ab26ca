/*
 * Builds the viewport's picture in layers: the stretched and turned image, black around it,
 * overlay planes, then outlined texts. The gray and colour entry points differ only in the stretch
 * they pass to the shared composing routine, which fixes the order of the layers. Geometry is
 * worked out in viewport pixels and scaled to device pixels before anything is drawn. Rendered
 * texts are kept between calls as lists of pixel indices, which hold for one picture size and
 * scale only, so one composer's calls share that state.
 */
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
// The first lines of the texts name the patient and the study.
constexpr size_t kPatientLines = 7;

// The top-left corner of line's text in the composer's font.
QPoint TopLeft(const OverlayText& line, const QFontMetrics& metrics) {
    QPoint at = line.position;
    switch (line.anchor) {
    case TextAnchor::TopLeft:
        break;
    case TextAnchor::TopCentre:
        at.rx() -= metrics.horizontalAdvance(line.text) / 2;
        break;
    // The text's right end lands where a "[L]" drawn at the position would end. If "[L]" is 15
    // pixels wide and the text 24, the start moves 9 to the left.
    case TextAnchor::EndOfMarker:
        at.rx() +=
            metrics.horizontalAdvance(QStringLiteral("[L]")) - metrics.horizontalAdvance(line.text);
        break;
    }
    return at;
}

} // namespace

// The font kept here has the unscaled size; DrawTexts derives the scaled one from it. RenderText
// counts any pixel that is not black as fully lit, so smoothed glyph edges would come out too
// heavy.
CViewportComposer::CViewportComposer(const QFont& font) : m_font(font) {
    m_font.setPixelSize(kTextPixelSize);
    // Crisp single-colour text, as a plain text-out draws it.
    m_font.setStyleStrategy(QFont::NoAntialias);
}

QImage CViewportComposer::Compose(const Zentrel::CGrayImage<unsigned short>& image,
                                  CDIBSectionLite& surface, const ViewSettings& view,
                                  const StudyInfo& info) {
    // The two inversions cancel: an image stored inverted and inverted again by the view is drawn
    // with a plain table.
    const bool inverted = image.m_bInverted != view.transform.InvertsGray();
    const SampleScale scale = ScaleOf(info.exactValues.get());
    if (view.lut)
        m_table.Update(view.lut, inverted, scale);
    else
        m_table.Update(view.level, view.width, inverted, scale);
    return ComposeWith(image.m_nWidth, image.m_nHeight, view, info, &view,
                       [&](QImage& picture, DeviceSpan columns, DeviceSpan rows) {
                           return surface.StretchDraw(picture, columns.offset, rows.offset,
                                                      columns.extent, rows.extent, image, m_table,
                                                      view.transform) != 0;
                       });
}

QImage CViewportComposer::Compose(const Zentrel::CColourImage& image, CDIBSectionLite& surface,
                                  const ViewSettings& view, const StudyInfo& info) {
    // Colour pixels pass through no window, so the texts get no settings that the image was drawn
    // with.
    return ComposeWith(image.m_nWidth, image.m_nHeight, view, info, nullptr,
                       [&](QImage& picture, DeviceSpan columns, DeviceSpan rows) {
                           const bool drawn =
                               surface.StretchDraw(picture, columns.offset, rows.offset,
                                                   columns.extent, rows.extent, image,
                                                   view.transform) != 0;
                           // Inverting here, before ComposeWith fills the margins and draws the
                           // overlays, leaves those layers in their own colours.
                           if (drawn && view.transform.InvertsGray())
                               InvertDrawn(picture, columns, rows);
                           return drawn;
                       });
}

template <typename Stretch>
QImage CViewportComposer::ComposeWith(int width, int height, const ViewSettings& view,
                                      const StudyInfo& info, const ViewSettings* drawnWith,
                                      Stretch&& stretch) {
    // QImage leaves its pixels uninitialised; the stretch and FillUncovered together have to write
    // each one.
    QImage picture(ScaledLength(view.viewport.width, view.scale),
                   ScaledLength(view.viewport.height, view.scale), QImage::Format_RGB32);
    const ViewTransform& turn = view.transform;
    // The turned sides are used, since a quarter turn swaps them: a 400 x 300 image at zoom 20
    // then spans 600 viewport pixels across and 800 down, before scaling.
    const DeviceSpan columns = ScaledSpan(
        view.panX, ZoomedSize(view.zoom, turn.DisplayedWidth(width, height)), view.scale);
    const DeviceSpan rows = ScaledSpan(
        view.panY, ZoomedSize(view.zoom, turn.DisplayedHeight(width, height)), view.scale);
    const bool drawn = stretch(picture, columns, rows);
    // After a failed stretch the ranges are empty, which makes FillUncovered paint the whole
    // picture black instead of leaving undefined pixels.
    FillUncovered(
        picture,
        drawn ? DrawnRange(columns.offset, columns.extent, picture.width()) : DrawnRange(0, 0, 0),
        drawn ? DrawnRange(rows.offset, rows.extent, picture.height()) : DrawnRange(0, 0, 0));
    if (view.overlays)
        DrawOverlays(picture, info.overlays, width, height, turn, columns, rows);
    if (view.texts) {
        // Hidden patient lines are emptied, not removed, so that the other lines keep their index
        // and with it their entry in the text cache.
        Texts texts = OverlayTexts(info, drawnWith, view.viewport, turn);
        if (!view.patientTexts)
            for (size_t i = 0; i < kPatientLines; ++i)
                texts[i].text.clear();
        DrawTexts(picture, texts, view.scale);
    }
    // Set last, as all drawing above counts in device pixels. With a ratio of 2, Qt lays out a
    // picture 1024 pixels wide as 512.
    picture.setDevicePixelRatio(view.scale);
    return picture;
}

// Stretches the planes over the whole picture without a turn, so the picture should show the
// complete image, edge to edge.
void CViewportComposer::DrawOverlayPlanes(QImage& picture, const OverlayBitmap& overlays, int width,
                                          int height) {
    DrawOverlays(picture, overlays, width, height, ViewTransform{}, {0, picture.width()},
                 {0, picture.height()});
}

// Takes the picture itself as the viewport at scale 1. It shares the text cache with Compose, so a
// picture of another size or scale makes the next call render its texts again.
void CViewportComposer::Label(QImage& picture, const StudyInfo& info,
                              const ViewSettings* drawnWith) {
    DrawTexts(picture, OverlayTexts(info, drawnWith, {picture.width(), picture.height()}), 1.0);
}

// Every pixel outside the columns and rows the image was drawn on turns black; the image's
// pixels are written once only, which matters on a large viewport.
void CViewportComposer::FillUncovered(QImage& picture, DrawnRange columns, DrawnRange rows) {
    const QRgb black = 0xFF000000;
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // An empty column range must blank the full line too. Otherwise, with columns 100..399 of
        // 512, only 0..99 and 400..511 are filled; the range has to lie within the picture's
        // width.
        if (y < rows.first || y >= rows.last || columns.first >= columns.last) {
            std::fill_n(line, width, black);
            continue;
        }
        std::fill(line, line + columns.first, black);
        std::fill(line + columns.last, line + width, black);
    }
}

// A colour image inverted on screen: each drawn pixel's red, green and blue.
void CViewportComposer::InvertDrawn(QImage& picture, DeviceSpan columnSpan, DeviceSpan rowSpan) {
    // The exclusive-or leaves the alpha byte alone: 0xFF102030 becomes 0xFFEFDFCF.
    const DrawnRange columns(columnSpan.offset, columnSpan.extent, picture.width());
    const DrawnRange rows(rowSpan.offset, rowSpan.extent, picture.height());
    for (int y = rows.first; y < rows.last; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = columns.first; x < columns.last; ++x)
            line[x] ^= 0xFFFFFF;
    }
}

// Each picture pixel that shows an image pixel of an overlay plane takes the overlay colour,
// through the same nearest-pixel stretch and turn as the image.
void CViewportComposer::DrawOverlays(QImage& picture, const OverlayBitmap& overlays, int width,
                                     int height, const ViewTransform& turn, DeviceSpan columnSpan,
                                     DeviceSpan rowSpan) {
    // Planes of another size than the image are skipped, because the pixel positions computed
    // below are those of the image.
    if (overlays.empty() || overlays.width != width || overlays.height != height)
        return;
    // The maps lead from picture pixels to cells of the turned image, hence the displayed sizes.
    // An extent of 0 or less yields no pixels to visit, so the map never divides by it.
    const StretchMap columns(columnSpan.offset, columnSpan.extent,
                             turn.DisplayedWidth(width, height), picture.width());
    const StretchMap rows(rowSpan.offset, rowSpan.extent, turn.DisplayedHeight(width, height),
                          picture.height());
    for (int y = rows.first; y < rows.last; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const int row = rows.sources[static_cast<size_t>(y - rows.first)];
        for (int x = columns.first; x < columns.last; ++x) {
            const int column = columns.sources[static_cast<size_t>(x - columns.first)];
            // Undoes the turn: after one clockwise quarter turn of a 400 x 300 image, displayed
            // cell (0, 0) shows image pixel (0, 299).
            const std::array<int, 2> pixel = turn.SourcePixel(column, row, width, height);
            if (overlays.At(pixel[0], pixel[1]))
                line[x] = 0xFF000000 | kOverlayColour;
        }
    }
}

void CViewportComposer::DrawTexts(QImage& picture, const Texts& texts, double scale) {
    // Cached indices depend on the picture's width and the glyphs on the scale, so a change of
    // either drops all entries. The scale and font must be set before RenderText, which reads
    // both.
    if (picture.size() != m_textsSize || scale != m_textsScale) {
        m_texts = {};
        m_textsSize = picture.size();
        m_textsScale = scale;
        m_scaledFont = m_font;
        m_scaledFont.setPixelSize(ScaledLength(kTextPixelSize, scale));
    }
    // Only lines that changed are rendered again. An empty text gets an entry as well, with no
    // pixels, since the loops below dereference the entries unchecked.
    for (size_t i = 0; i < texts.size(); ++i)
        if (!m_texts[i] || m_texts[i]->text != texts[i])
            m_texts[i] = RenderText(texts[i], picture.size());
    // Outlines first, so that no outline covers a neighbouring line's text.
    auto* pixels = reinterpret_cast<QRgb*>(picture.bits());
    // A 32-bit format has no padding at the line ends, so row * width + column addresses a pixel
    // directly.
    for (const std::optional<RenderedText>& text : m_texts)
        for (int index : text->outline)
            pixels[index] = 0xFF000000 | kOutlineColour;
    for (const std::optional<RenderedText>& text : m_texts)
        for (int index : text->lit)
            pixels[index] = 0xFF000000 | kTextColour;
}

// The text is drawn in the scaled font into a band around it: a line's height and the outline
// above and below, and its advance with a glyph's width to spare on either side (glyphs of some
// scripts reach out of the advance), cut at the picture's edges.
CViewportComposer::RenderedText CViewportComposer::RenderText(const OverlayText& text,
                                                              QSize size) const {
    // The entry keeps the unscaled text, which is what DrawTexts compares with on the next call;
    // the scaled copy below serves only to place it.
    RenderedText rendered{text, {}, {}};
    if (text.text.isEmpty())
        return rendered;
    const QFontMetrics metrics(m_scaledFont);
    // At least one pixel, so that the outline survives scales below 1.
    const int outline = std::max(1, ScaledLength(1, m_textsScale));
    OverlayText scaled = text;
    scaled.position = {ScaledLength(text.position.x(), m_textsScale),
                       ScaledLength(text.position.y(), m_textsScale)};
    const QPoint at = TopLeft(scaled, metrics);
    const int spare = metrics.maxWidth() + outline;
    // With the text at x = 4, a spare of 15 and an advance of 60, the band runs from -11 to 78 and
    // is cut to 0..78. The cut also keeps all indices inside the picture.
    const QRect band =
        QRect(at.x() - spare, at.y() - outline, metrics.horizontalAdvance(text.text) + 2 * spare,
              metrics.height() + 2 * outline) &
        QRect(QPoint(0, 0), size);
    if (band.isEmpty())
        return rendered;
    QImage image(band.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        painter.setFont(m_scaledFont);
        painter.setPen(QColor::fromRgb(kTextColour));
        // Lets the text be placed in picture coordinates: with the band's left edge at 20, picture
        // column 25 falls on band column 5.
        painter.translate(-band.topLeft());
        // The picture's edge cuts long texts.
        painter.drawText(QRect(at.x(), at.y(), size.width() - at.x(), size.height() - at.y()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text.text);
    }
    const int columns = band.width();
    const int rows = band.height();
    // One byte per band pixel, 1 where text was drawn. The mask below drops the alpha byte, which
    // is set for black pixels too.
    std::vector<uint8_t> lit(size_t(columns) * size_t(rows), 0);
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < columns; ++x)
            lit[size_t(y) * columns + size_t(x)] = (line[x] & 0xFFFFFF) != 0;
    }
    // The outline is every unlit pixel within its width of a lit one, diagonals included.
    auto litAt = [&](int x, int y) {
        // Positions outside the band count as unlit, so the search around a pixel at its border
        // needs no special case.
        return x >= 0 && y >= 0 && x < columns && y < rows && lit[size_t(y) * columns + size_t(x)];
    };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // Index into the whole picture, not the band: in a picture 512 wide, with the band at
            // (20, 10), band pixel (3, 2) becomes 12 * 512 + 23 = 6167.
            const int index = (band.top() + y) * size.width() + band.left() + x;
            if (litAt(x, y)) {
                rendered.lit.push_back(index);
                continue;
            }
            // Searches a square of 2 * outline + 1 pixels a side, 3 x 3 for an outline of 1, and
            // stops at the first lit pixel so that no index is listed twice.
            bool touches = false;
            for (int dy = -outline; dy <= outline && !touches; ++dy)
                for (int dx = -outline; dx <= outline && !touches; ++dx)
                    touches = litAt(x + dx, y + dy);
            if (touches)
                rendered.outline.push_back(index);
        }
    }
    return rendered;
}
