#include "display/ViewportModel.h"

namespace {

// The source pixel drawn at viewport pixel d along one axis, or -1 where none is.
int SourceAt(int d, int pan, int extent, int size) {
    if (d < 0 || d >= kViewportSize || extent <= 0 || d < pan ||
        int64_t{d} >= int64_t{pan} + extent)
        return -1;
    return StretchSource(d, pan, extent, size);
}

} // namespace

bool CViewportModel::CanDrag() const {
    return ZoomedWidth() > kViewportSize || ZoomedHeight() > kViewportSize;
}

std::optional<ImagePixel> CViewportModel::ImagePixelAt(int x, int y) const {
    if (m_width <= 0 || m_height <= 0)
        return std::nullopt;
    const int column = SourceAt(x, DrawnPanX(), ZoomedWidth(), m_width);
    const int row = SourceAt(y, DrawnPanY(), ZoomedHeight(), m_height);
    if (column < 0 || row < 0)
        return std::nullopt;
    return ImagePixel{column, row};
}

int CViewportModel::FitZoom(int imageWidth, int imageHeight) {
    for (int zoom = kMaxZoom; zoom > kMinZoom; --zoom)
        if (ZoomedSize(zoom, imageWidth) <= kViewportSize &&
            ZoomedSize(zoom, imageHeight) <= kViewportSize)
            return zoom;
    return kMinZoom;
}

int CViewportModel::DrawnPan(int pan, int zoomedSize) {
    if (zoomedSize <= kViewportSize)
        return pan > 0 ? kViewportSize - zoomedSize : 0;
    return std::clamp(pan, kViewportSize - zoomedSize, 0);
}

int CViewportModel::ClampPanStep(int pan, int zoomedSize) {
    if (pan > 0)
        pan = 0;
    if (pan < kViewportSize - zoomedSize)
        pan = kViewportSize - zoomedSize;
    return pan;
}

int CViewportModel::ClampPanToImage(int pan, int zoomedSize) {
    if (zoomedSize <= kViewportSize)
        return 0;
    return std::clamp(pan, kViewportSize - zoomedSize, 0);
}
