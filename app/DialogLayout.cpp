#include "app/DialogLayout.h"

#include "display/ViewportModel.h"

#include <algorithm>

namespace {

// The viewport's one-pixel frame, on both sides.
constexpr int kFrame = 2;
// Pixel sizes of the default layout, whatever the font.
constexpr int kRightMargin = 100;
constexpr int kBottomMargin = 10;
constexpr int kTreeHeight = 334;

// The client size around a viewport widget of view.
QSize ClientAround(const LayoutTemplate& place, QSize view) {
    return {place.view.x() + view.width() + kRightMargin,
            place.view.y() + view.height() + place.statusHeight + kBottomMargin};
}

} // namespace

QSize DefaultClientSize(const LayoutTemplate& place) {
    return ClientAround(place, QSize(kViewportSize + kFrame, kViewportSize + kFrame));
}

QSize MinimumClientSize(const LayoutTemplate& place) {
    const QSize around =
        ClientAround(place, QSize(kMinViewportSize + kFrame, kMinViewportSize + kFrame));
    return {std::max(around.width(), place.controlsRight), around.height()};
}

DialogLayout LayOutDialog(const LayoutTemplate& place, QSize client) {
    const QSize smallest = MinimumClientSize(place);
    const QSize extra = client.expandedTo(smallest) - DefaultClientSize(place);
    DialogLayout layout;
    layout.view = QRect(place.view, QSize(kViewportSize + kFrame, kViewportSize + kFrame) +
                                        QSize(extra.width(), extra.height()));
    const int viewRight = layout.view.x() + layout.view.width();
    layout.status = QRect(place.statusX, layout.view.y() + layout.view.height(),
                          viewRight + kRightMargin - place.statusX, place.statusHeight);
    const int folderHeight = kTreeHeight + extra.height() / 2;
    const QRect& folders = place.folderTree;
    layout.folderTree = QRect(folders.x(), folders.y(), folders.width(), folderHeight);
    layout.fileTree = QRect(folders.x(), folders.y() + folderHeight, folders.width(),
                            2 * kTreeHeight + extra.height() - folderHeight);
    return layout;
}
