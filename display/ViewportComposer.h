#pragma once

#include "display/DibSection.h"
#include "display/OverlayTexts.h"
#include "display/ViewportModel.h"
#include "display/WindowTable.h"
#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"
#include "imaging/StudyInfo.h"

#include <QFont>
#include <QImage>

#include <optional>
#include <vector>

// Composes the viewport's 512 x 512 picture: the image mapped through the window or the file's
// VOI LUT (a colour image as it is: colour has no window), stretched by the zoom to the pan
// offset, the file's overlay planes over it, then the header texts and the side markers, each
// light with a dark outline so that it reads on any image. What the image does not cover stays
// black.
class CViewportComposer {
public:
    // font: the dialog's font; the texts use it at a pixel size that fits their 15-pixel pitch.
    explicit CViewportComposer(const QFont& font);

    // The picture of an image whose surface has the image's size or is empty (then only the
    // texts are drawn). Only the pixels that the viewport shows are mapped, so the cost follows
    // the viewport's size, not the image's.
    QImage Compose(const Zentrel::CGrayImage<unsigned short>& image, CDIBSectionLite& surface,
                   const ViewSettings& view, const StudyInfo& info);
    // The picture of a colour image; the view's window changes nothing.
    QImage Compose(const Zentrel::CColourImage& image, CDIBSectionLite& surface,
                   const ViewSettings& view, const StudyInfo& info);

private:
    using Texts = std::array<OverlayText, 15>;

    static QImage BlackPicture();
    static void DrawOverlays(QImage& picture, const ViewSettings& view, const StudyInfo& info,
                             int width, int height);
    void DrawTexts(QImage& picture, const Texts& texts);

    // The picture pixels that one text lights and the dark outline around them.
    struct RenderedText {
        OverlayText text;
        std::vector<int> lit;
        std::vector<int> outline;
    };
    RenderedText RenderText(const OverlayText& text) const;

    CWindowTable m_table;
    QFont m_font;
    // The texts are single-colour with a single-colour outline, so each is kept as the lists of
    // picture pixels it lights and darkens, drawn anew only when that text changes (a window
    // step redraws the level or width line alone).
    std::array<std::optional<RenderedText>, 15> m_texts;
};
