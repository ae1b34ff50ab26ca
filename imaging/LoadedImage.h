#pragma once

#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"

#include <variant>

// The image of a load: a gray image, a colour image or none, in one holder. Asking for the kind
// it holds keeps that image and its memory, so that the next frame or slice of the same kind and
// size is written over it in place; asking for the other kind lets go of it.
class CLoadedImage {
public:
    using Gray = Zentrel::CGrayImage<unsigned short>;
    using Colour = Zentrel::CColourImage;

    Gray& MakeGray() { return Make<Gray>(); }
    Colour& MakeColour() { return Make<Colour>(); }
    void Clear() { m_image = std::monostate{}; }

    const Gray* AsGray() const { return std::get_if<Gray>(&m_image); }
    const Colour* AsColour() const { return std::get_if<Colour>(&m_image); }
    bool IsColour() const { return AsColour() != nullptr; }
    // Width and height of the image held, 0 without one.
    int Width() const;
    int Height() const;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }

private:
    template <typename Kind> Kind& Make() {
        if (Kind* held = std::get_if<Kind>(&m_image))
            return *held;
        return m_image.emplace<Kind>();
    }

    std::variant<std::monostate, Gray, Colour> m_image;
};

inline int CLoadedImage::Width() const {
    if (const Gray* gray = AsGray())
        return gray->m_nWidth;
    const Colour* colour = AsColour();
    return colour ? colour->m_nWidth : 0;
}

inline int CLoadedImage::Height() const {
    if (const Gray* gray = AsGray())
        return gray->m_nHeight;
    const Colour* colour = AsColour();
    return colour ? colour->m_nHeight : 0;
}
