#pragma once

#include "display/DibSection.h"
#include "display/ViewSettings.h"
#include "display/WindowTable.h"
#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"
#include "imaging/StudyInfo.h"

#include <QFont>
#include <QImage>

#include <optional>
#include <vector>

// Composes the viewport's 512 x 512 picture: the image mapped through the window (a colour
// image as it is: colour has no window), stretched by the zoom to the pan offset, then the
// header texts and the side markers over it. What the image does not cover stays black.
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
    static QImage BlackPicture();
    void DrawTexts(QImage& picture, const StudyInfo& info);
    void RenderTextPixels(const StudyInfo& info);

    CWindowTable m_table;
    QFont m_font;
    // The texts are single-colour, so they are kept as the list of picture pixels they light,
    // drawn anew only when the header values change.
    std::optional<StudyInfo> m_textInfo;
    std::vector<int> m_textPixels;
};
