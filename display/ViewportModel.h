#pragma once

#include "display/ViewTransform.h"
#include "imaging/StoredWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// The viewport's geometry, without Qt: zoom, pan, hit testing and the mapping between viewport
// pixels and image pixels.
//
// Coordinates. Viewport pixels are those of the drawing area inside the viewport's one-pixel
// frame (512 x 512 at the dialog's default size), (0, 0) at its top-left pixel. Image pixels are
// (column, row), (0, 0) at the image's top-left sample. A pixel is a whole cell, named by its
// top-left corner: the stretch maps cells to cells, never blends, and the inverse names the cell
// drawn there. On a high-density screen a viewport pixel covers scale x scale device pixels; the
// picture is composed in device pixels (ScaledSpan), so the image is drawn at the screen's own
// resolution.

// Side of the drawing area at the dialog's default size, and the renderer's default.
constexpr int kViewportSize = 512;
// The smallest side the drawing area is given.
constexpr int kMinViewportSize = 256;

// The zoom field's range, in tenths: 10 % to 1,000 %.
constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 100;

// The size of the drawing area, in viewport pixels.
struct ViewportSize {
    int width = kViewportSize;
    int height = kViewportSize;
    bool operator==(const ViewportSize&) const = default;
};

// A length in viewport pixels as device pixels, rounded to the nearest; exact at scale 1.
inline int ScaledLength(int length, double scale) {
    return scale == 1.0 ? length : static_cast<int>(std::lround(length * scale));
}

// One axis of the stretched image in device pixels: its first pixel and its extent. Both edges
// are rounded, so that an image against the far edge of the viewport stays against it.
struct DeviceSpan {
    int offset;
    int extent;
};
inline DeviceSpan ScaledSpan(int offset, int extent, double scale) {
    const int first = ScaledLength(offset, scale);
    const int64_t end = int64_t{offset} + extent;
    const int64_t scaledEnd = scale == 1.0 ? end : std::llround(static_cast<double>(end) * scale);
    return {first, static_cast<int>(
                       std::clamp<int64_t>(scaledEnd - first, 0, std::numeric_limits<int>::max()))};
}

// What the viewport shows of an image: the window, the zoom in tenths (10 is 100 %), the
// viewport position of the stretched image's top-left corner, as drawn, whether the file's
// overlay planes are drawn, the drawing area's size, the device pixels per viewport pixel and
// how the image is turned (the zoom and pan apply to the turned image).
struct ViewSettings {
    int level = -700;
    int width = 1600;
    // The file's VOI LUT when a gray image is drawn through it instead of level and width.
    std::shared_ptr<const VoiLut> lut = nullptr;
    int zoom = 10;
    int panX = 0;
    int panY = 0;
    bool overlays = true;
    bool texts = true; // the header texts and side markers
    ViewportSize viewport = {};
    double scale = 1.0;
    ViewTransform transform = {};
    // Whether the lines that name the patient and the study (the seven at the top left) are
    // drawn; an exported picture leaves them out unless asked.
    bool patientTexts = true;
};

// The stretched size of an image side: zoom x size / 10, truncated towards zero. Taken in 64
// bits, so that any zoom a user may type stays defined, then kept within int.
inline int ZoomedSize(int zoom, int size) {
    const int64_t zoomed = int64_t{zoom} * size / 10;
    return static_cast<int>(std::clamp<int64_t>(zoomed, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// The source pixel that destination pixel d of a nearest-pixel stretch shows, along one axis:
// the source (size pixels) is stretched to extent pixels starting at offset, and d takes source
// pixel floor((d - offset) * size / extent). Defined for offset <= d < offset + extent.
inline int StretchSource(int d, int offset, int extent, int size) {
    return static_cast<int>((int64_t{d} - offset) * size / extent);
}

// The destination pixels first..last-1 that a stretch to offset, extent pixels draws when only
// pixels inside 0..limit-1 are drawn.
struct DrawnRange {
    DrawnRange(int offset, int extent, int limit)
        : first(static_cast<int>(std::clamp<int64_t>(offset, 0, limit))),
          last(static_cast<int>(std::clamp<int64_t>(int64_t{offset} + extent, 0, limit))) {}

    int first;
    int last;
};

// Which source pixel each destination pixel of a nearest-pixel stretch shows, along one axis.
// Pixels are repeated or dropped whole, never blended. Only destination pixels inside
// 0..limit-1 are drawn.
struct StretchMap {
    StretchMap(int offset, int extent, int size, int limit)
        : first(DrawnRange(offset, extent, limit).first),
          last(DrawnRange(offset, extent, limit).last),
          sources(static_cast<size_t>(std::max(0, last - first))) {
        for (int d = first; d < last; ++d)
            sources[d - first] = StretchSource(d, offset, extent, size);
    }

    int first; // first destination pixel drawn
    int last;  // one past the last destination pixel drawn
    std::vector<int> sources;
};

// An image pixel: column and row.
struct ImagePixel {
    int column = 0;
    int row = 0;
    bool operator==(const ImagePixel&) const = default;
};

// The viewport of a size over one image at one zoom, turned by a transform: zoom, pan and drags
// apply to the turned image, and ImagePixelAt names the file's own pixel. The pan it holds is the
// pan a drag made; it is kept through zoom changes and clamped only where it is drawn (DrawnPanX,
// DrawnPanY), so that typing a zoom through smaller values on the way (typing "25" passes through
// "2") does not move the picture for good.
class CViewportModel {
public:
    CViewportModel(int imageWidth, int imageHeight, int zoom, int panX, int panY,
                   ViewportSize viewport = {}, ViewTransform transform = {})
        : m_width(imageWidth), m_height(imageHeight), m_zoom(zoom), m_panX(panX), m_panY(panY),
          m_viewport(viewport), m_transform(transform) {}

    // The turned image's sides.
    int DisplayedWidth() const { return m_transform.DisplayedWidth(m_width, m_height); }
    int DisplayedHeight() const { return m_transform.DisplayedHeight(m_width, m_height); }
    int ZoomedWidth() const { return ZoomedSize(m_zoom, DisplayedWidth()); }
    int ZoomedHeight() const { return ZoomedSize(m_zoom, DisplayedHeight()); }

    // Whether a drag can move the image: the zoomed image exceeds the viewport in a direction.
    bool CanDrag() const;

    // The pan as drawn. Where the zoomed image exceeds the viewport, the pan clamped to
    // viewport side - zoomed size .. 0, so no picture is left where no drag can bring it back.
    // Where it does not, 0, or the far edge (side - zoomed size) when a drag snapped it there (a
    // positive pan, see DraggedPan).
    int DrawnPanX() const { return DrawnPan(m_panX, ZoomedWidth(), m_viewport.width); }
    int DrawnPanY() const { return DrawnPan(m_panY, ZoomedHeight(), m_viewport.height); }

    // The pan after a drag step of (dx, dy) from the pan as drawn, clamped in the order the
    // viewer has always used: first to at most 0, then to at least side - zoomed size. In a
    // direction where the zoomed image is smaller than the viewport the last clamp wins, and
    // the image moves against the right or bottom edge.
    int DraggedPanX(int dx) const {
        return ClampPanStep(DrawnPanX() + dx, ZoomedWidth(), m_viewport.width);
    }
    int DraggedPanY(int dy) const {
        return ClampPanStep(DrawnPanY() + dy, ZoomedHeight(), m_viewport.height);
    }

    // The pan a new image of width x height starts from at this zoom: the pan on screen,
    // within the new image's limits (side - zoomed size .. 0, or 0 where it fits); width and
    // height are the turned image's.
    int LoadedPanX(int width) const {
        return ClampPanToImage(DrawnPanX(), ZoomedSize(m_zoom, width), m_viewport.width);
    }
    int LoadedPanY(int height) const {
        return ClampPanToImage(DrawnPanY(), ZoomedSize(m_zoom, height), m_viewport.height);
    }

    // Whether viewport pixel (x, y) lies on the viewport, its one-pixel frame included.
    bool OnViewport(int x, int y) const {
        return x >= -1 && x <= m_viewport.width && y >= -1 && y <= m_viewport.height;
    }

    // The image pixel drawn at device pixel (x, y) of a picture composed at scale (at scale 1,
    // viewport pixel (x, y)), the inverse of the nearest-pixel stretch at the drawn pan and of
    // the turn; nothing where the viewport shows no image there.
    std::optional<ImagePixel> ImagePixelAt(int x, int y, double scale = 1.0) const;

    // The image point under viewport point (x, y), and the viewport point of an image point, in
    // continuous coordinates (see ImagePoint), for drawing and placing measurements.
    ImagePoint ToImage(double x, double y) const;
    ImagePoint ToViewport(ImagePoint image) const;

    // The largest zoom in kMinZoom..kMaxZoom at which the whole image fits in the viewport;
    // kMinZoom when none does.
    static int FitZoom(int imageWidth, int imageHeight, ViewportSize viewport = {});

private:
    static int DrawnPan(int pan, int zoomedSize, int side);
    static int ClampPanStep(int pan, int zoomedSize, int side);
    static int ClampPanToImage(int pan, int zoomedSize, int side);

    int m_width;
    int m_height;
    int m_zoom;
    int m_panX;
    int m_panY;
    ViewportSize m_viewport;
    ViewTransform m_transform;
};
