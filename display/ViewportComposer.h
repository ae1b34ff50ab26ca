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

// Composes the viewport's picture, of the view's viewport size in device pixels (512 x 512 at
// the default size and scale 1): the image mapped through the window or the file's VOI LUT (a
// colour image as it is: colour has no window), stretched by the zoom to the pan offset, the
// file's overlay planes over it, then the header texts and the side markers, each light with a
// dark outline so that it reads on any image (unless the view leaves texts out). What the image
// does not cover is black. The picture carries the view's scale as its device pixel ratio.
class CViewportComposer {
public:
    // font: the dialog's font; the texts use it at a pixel size that fits their 15-pixel pitch,
    // times the view's scale.
    explicit CViewportComposer(const QFont& font);

    // The picture of an image whose surface has the image's size or is empty (then only the
    // texts are drawn). Only the pixels that the viewport shows are mapped, so the cost follows
    // the viewport's size, not the image's.
    QImage Compose(const Zentrel::CGrayImage<unsigned short>& image, CDIBSectionLite& surface,
                   const ViewSettings& view, const StudyInfo& info);
    // The picture of a colour image; the view's window changes nothing.
    QImage Compose(const Zentrel::CColourImage& image, CDIBSectionLite& surface,
                   const ViewSettings& view, const StudyInfo& info);

    // Draws the overlay planes of an image of width x height over picture (RGB32), the image
    // stretched over the whole picture.
    static void DrawOverlayPlanes(QImage& picture, const OverlayBitmap& overlays, int width,
                                  int height);
    // Draws the header texts and side markers over picture (RGB32) as over a viewport of its
    // size; drawnWith is the window the texts name (null for a colour image).
    void Label(QImage& picture, const StudyInfo& info, const ViewSettings* drawnWith);

private:
    using Texts = std::array<OverlayText, 15>;

    // The picture of an image of width x height: stretch draws the image at the device spans
    // given and returns whether it drew; drawnWith is the window the texts name.
    template <typename Stretch>
    QImage ComposeWith(int width, int height, const ViewSettings& view, const StudyInfo& info,
                       const ViewSettings* drawnWith, Stretch&& stretch);
    static void FillUncovered(QImage& picture, DrawnRange columns, DrawnRange rows);
    static void InvertDrawn(QImage& picture, DeviceSpan columns, DeviceSpan rows);
    static void DrawOverlays(QImage& picture, const OverlayBitmap& overlays, int width, int height,
                             const ViewTransform& turn, DeviceSpan columns, DeviceSpan rows);
    void DrawTexts(QImage& picture, const Texts& texts, double scale);

    // The picture pixels that one text lights and the dark outline around them.
    struct RenderedText {
        OverlayText text;
        std::vector<int> lit;
        std::vector<int> outline;
    };
    RenderedText RenderText(const OverlayText& text, QSize size) const;

    CWindowTable m_table;
    QFont m_font;
    // The texts' font at the scale of the last picture, the size and scale the kept texts were
    // drawn for.
    QFont m_scaledFont;
    QSize m_textsSize;
    double m_textsScale = 0;
    // The texts are single-colour with a single-colour outline, so each is kept as the lists of
    // picture pixels it lights and darkens, drawn anew only when that text changes (a window
    // step redraws the level or width line alone).
    std::array<std::optional<RenderedText>, 15> m_texts;
};
