/*
 * Maps positions between the viewport and the image, and limits the pan that both directions use.
 * A position loses the drawn pan first, then the stretch, then the turn; the way back applies them
 * in the opposite order. Whole-pixel lookup works on rounded device spans, while the continuous
 * mappings work in viewport pixels.
 */
#include "display/ViewportModel.h"

namespace {

// The source pixel drawn at device pixel d along one axis of a picture side pixels long, or -1
// where none is.
int SourceAt(int d, DeviceSpan span, int size, int side) {
    // The end is summed in 64 bits because offset plus extent can exceed int. With offset -100,
    // extent 1024 and size 512, device pixel 0 shows source pixel 50.
    if (d < 0 || d >= side || span.extent <= 0 || d < span.offset ||
        int64_t{d} >= int64_t{span.offset} + span.extent)
        return -1;
    return StretchSource(d, span.offset, span.extent, size);
}

} // namespace

bool CViewportModel::CanDrag() const {
    return ZoomedWidth() > m_viewport.width || ZoomedHeight() > m_viewport.height;
}

std::optional<ImagePixel> CViewportModel::ImagePixelAt(int x, int y, double scale) const {
    if (m_width <= 0 || m_height <= 0)
        return std::nullopt;
    const int column = SourceAt(x, ScaledSpan(DrawnPanX(), ZoomedWidth(), scale), DisplayedWidth(),
                                ScaledLength(m_viewport.width, scale));
    const int row = SourceAt(y, ScaledSpan(DrawnPanY(), ZoomedHeight(), scale), DisplayedHeight(),
                             ScaledLength(m_viewport.height, scale));
    if (column < 0 || row < 0)
        return std::nullopt;
    const std::array<int, 2> pixel = m_transform.SourcePixel(column, row, m_width, m_height);
    return ImagePixel{pixel[0], pixel[1]};
}

ImagePoint CViewportModel::ToImage(double x, double y) const {
    // A small image can zoom to zero pixels (side 1 at zoom 1); the factor 0 then avoids a
    // division by zero.
    const double across = ZoomedWidth() > 0 ? double(DisplayedWidth()) / ZoomedWidth() : 0.0;
    const double down = ZoomedHeight() > 0 ? double(DisplayedHeight()) / ZoomedHeight() : 0.0;
    return m_transform.ToImage({(x - DrawnPanX()) * across, (y - DrawnPanY()) * down}, m_width,
                               m_height);
}

ImagePoint CViewportModel::ToViewport(ImagePoint image) const {
    const ImagePoint displayed = m_transform.ToDisplayed(image, m_width, m_height);
    const double across = DisplayedWidth() > 0 ? double(ZoomedWidth()) / DisplayedWidth() : 0.0;
    const double down = DisplayedHeight() > 0 ? double(ZoomedHeight()) / DisplayedHeight() : 0.0;
    return {DrawnPanX() + displayed.x * across, DrawnPanY() + displayed.y * down};
}

int CViewportModel::FitZoom(int imageWidth, int imageHeight, ViewportSize viewport) {
    // The zoomed size never shrinks as zoom grows, so the first fit counting down is the largest:
    // side 1024 in 512 gives 5.
    for (int zoom = kMaxZoom; zoom > kMinZoom; --zoom)
        if (ZoomedSize(zoom, imageWidth) <= viewport.width &&
            ZoomedSize(zoom, imageHeight) <= viewport.height)
            return zoom;
    return kMinZoom;
}

int CViewportModel::DrawnPan(int pan, int zoomedSize, int side) {
    if (zoomedSize <= side)
        return pan > 0 ? side - zoomedSize : 0;
    return std::clamp(pan, side - zoomedSize, 0);
}

int CViewportModel::ClampPanStep(int pan, int zoomedSize, int side) {
    // The order matters when the image is smaller than the side: size 300 in 512 turns pan 5 into
    // 0, then 212, the positive value that DrawnPan reads as the far edge.
    if (pan > 0)
        pan = 0;
    if (pan < side - zoomedSize)
        pan = side - zoomedSize;
    return pan;
}

int CViewportModel::ClampPanToImage(int pan, int zoomedSize, int side) {
    // Unlike DrawnPan, this drops a far-edge snap.
    if (zoomedSize <= side)
        return 0;
    return std::clamp(pan, side - zoomedSize, 0);
}
