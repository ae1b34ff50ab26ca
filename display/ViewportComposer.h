#pragma once

#include "display/DibSection.h"
#include "display/ViewSettings.h"
#include "display/WindowTable.h"
#include "imaging/GrayImage.h"
#include "imaging/StudyInfo.h"

#include <QFont>
#include <QImage>

// Composes the viewport's 512 x 512 picture: the image mapped through the window, stretched by
// the zoom to the pan offset, then the header texts and the side markers over it. What the
// image does not cover stays black.
class CViewportComposer {
public:
    // font: the dialog's font; the texts use it at a pixel size that fits their 15-pixel pitch.
    explicit CViewportComposer(const QFont& font);

    // The picture of a non-empty image. surface has the image's size or is empty; only the
    // surface pixels that the stretch shows are mapped, so the cost follows the viewport's
    // size, not the image's.
    QImage Compose(const Zentrel::CGrayImage<unsigned short>& image, CDIBSectionLite& surface,
                   const ViewSettings& view, const StudyInfo& info);

private:
    void MapShownPixels(const Zentrel::CGrayImage<unsigned short>& image, CDIBSectionLite& surface,
                        const ViewSettings& view);
    void DrawTexts(QImage& picture, const StudyInfo& info) const;

    CWindowTable m_table;
    QFont m_font;
};
