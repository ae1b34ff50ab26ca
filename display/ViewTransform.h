#pragma once

#include <array>
#include <cstddef>
#include <string>

// How the image is turned on screen: a quarter-turn rotation either way, horizontal and vertical
// flips, and the gray scale inverted. It changes only what is displayed, never the image.
//
// Image pixels are those of the file; displayed pixels are those of the turned image, (0, 0) at
// its top-left cell. Every turn is one of the eight that keep a grid of cells a grid of cells,
// held as the file's axis that each displayed axis runs along: moving one displayed pixel to the
// right moves by `across` in the image, one down by `down`; each is a unit step along the
// image's columns or rows, with its sign.
struct ImageStep {
    int column = 0;
    int row = 0;
    bool operator==(const ImageStep&) const = default;
};

// A point in continuous image coordinates: (0, 0) is the top-left corner of the top-left pixel,
// (column + 0.5, row + 0.5) the centre of a pixel.
struct ImagePoint {
    double x = 0;
    double y = 0;
    bool operator==(const ImagePoint&) const = default;
};

class ViewTransform {
public:
    ViewTransform() = default;

    // The turn, after this one, by a quarter turn clockwise (quarters 1) or anticlockwise (-1);
    // a half turn is 2.
    ViewTransform Rotated(int quarters) const;
    // The turn, after this one, mirrored left to right on screen, or top to bottom.
    ViewTransform FlippedHorizontally() const;
    ViewTransform FlippedVertically() const;
    ViewTransform Inverted() const;

    bool IsIdentity() const { return m_across == ImageStep{1, 0} && m_down == ImageStep{0, 1}; }
    bool InvertsGray() const { return m_invert; }
    // Whether displayed columns run along the image's rows (a quarter turn either way).
    bool SwapsSides() const { return m_across.column == 0; }
    ImageStep Across() const { return m_across; }
    ImageStep Down() const { return m_down; }

    // The displayed size of an image of width x height.
    int DisplayedWidth(int width, int height) const { return SwapsSides() ? height : width; }
    int DisplayedHeight(int width, int height) const { return SwapsSides() ? width : height; }

    // The image pixel shown at displayed pixel (column, row) of an image of width x height.
    std::array<int, 2> SourcePixel(int column, int row, int width, int height) const;
    // The image point shown at displayed point (x, y), and the displayed point of an image
    // point: the same map in continuous coordinates, each the inverse of the other.
    ImagePoint ToImage(ImagePoint displayed, int width, int height) const;
    ImagePoint ToDisplayed(ImagePoint image, int width, int height) const;

    bool operator==(const ViewTransform&) const = default;

private:
    ViewTransform(ImageStep across, ImageStep down, bool invert)
        : m_across(across), m_down(down), m_invert(invert) {}

    // The image corner that the displayed image's top-left corner shows.
    ImagePoint Origin(int width, int height) const;

    ImageStep m_across{1, 0};
    ImageStep m_down{0, 1};
    bool m_invert = false;
};

// The labels of the displayed image's edges from those of the image's own edges, in the order
// left, right, top, bottom: each displayed edge takes the label of the image edge it shows.
std::array<std::wstring, 4> TransformedEdges(const std::array<std::wstring, 4>& edges,
                                             const ViewTransform& transform);
