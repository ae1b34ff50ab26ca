#include "display/ViewTransform.h"

namespace {

ImageStep Reversed(ImageStep step) {
    return {-step.column, -step.row};
}

// The label of the image edge that a step along the image points at, from the edges' labels in
// the order left, right, top, bottom.
const std::wstring& EdgeTowards(ImageStep step, const std::array<std::wstring, 4>& edges) {
    if (step.column != 0)
        return edges[step.column > 0 ? 1 : 0];
    return edges[step.row > 0 ? 3 : 2];
}

} // namespace

// Turning the picture clockwise brings what was at its top to its right, and what was at its
// right to its bottom.
ViewTransform ViewTransform::Rotated(int quarters) const {
    ViewTransform turned = *this;
    for (int i = 0; i < ((quarters % 4) + 4) % 4; ++i)
        turned = ViewTransform(Reversed(turned.m_down), turned.m_across, m_invert);
    return turned;
}

ViewTransform ViewTransform::FlippedHorizontally() const {
    return ViewTransform(Reversed(m_across), m_down, m_invert);
}

ViewTransform ViewTransform::FlippedVertically() const {
    return ViewTransform(m_across, Reversed(m_down), m_invert);
}

ViewTransform ViewTransform::Inverted() const {
    return ViewTransform(m_across, m_down, !m_invert);
}

// A displayed axis running against an image axis starts from that axis's far end.
ImagePoint ViewTransform::Origin(int width, int height) const {
    return {m_across.column < 0 || m_down.column < 0 ? double(width) : 0.0,
            m_across.row < 0 || m_down.row < 0 ? double(height) : 0.0};
}

std::array<int, 2> ViewTransform::SourcePixel(int column, int row, int width, int height) const {
    // The cell whose centre the displayed cell's centre shows.
    const ImagePoint centre = ToImage({column + 0.5, row + 0.5}, width, height);
    return {static_cast<int>(centre.x), static_cast<int>(centre.y)};
}

ImagePoint ViewTransform::ToImage(ImagePoint displayed, int width, int height) const {
    const ImagePoint origin = Origin(width, height);
    return {origin.x + displayed.x * m_across.column + displayed.y * m_down.column,
            origin.y + displayed.x * m_across.row + displayed.y * m_down.row};
}

// The steps are orthonormal, so the inverse is the transpose.
ImagePoint ViewTransform::ToDisplayed(ImagePoint image, int width, int height) const {
    const ImagePoint origin = Origin(width, height);
    const double dx = image.x - origin.x;
    const double dy = image.y - origin.y;
    return {dx * m_across.column + dy * m_across.row, dx * m_down.column + dy * m_down.row};
}

std::array<std::wstring, 4> TransformedEdges(const std::array<std::wstring, 4>& edges,
                                             const ViewTransform& transform) {
    return {EdgeTowards(Reversed(transform.Across()), edges),
            EdgeTowards(transform.Across(), edges), EdgeTowards(Reversed(transform.Down()), edges),
            EdgeTowards(transform.Down(), edges)};
}
