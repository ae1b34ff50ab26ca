#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The main dialog's layout for any client size. At the default size it is the layout of the
// dialog's first show: a 514 x 514 viewport (a one-pixel frame around 512 x 512) at its template
// position, the status line right below it reaching 100 pixels past its right edge, the client
// area ending 10 pixels below the status line, and the two trees 334 pixels high, one below the
// other. A larger client area grows the viewport to the right and below and the trees in height,
// half each; the other controls keep their places. The viewport never gets smaller than
// kMinViewportSize a side, nor the client area narrower than the controls along its top.

// The template's places that the layout starts from, in pixels.
struct LayoutTemplate {
    QPoint view;     // the viewport's top-left corner
    int statusX = 0; // the status line's left edge
    int statusHeight = 0;
    QRect folderTree;  // its x, y and width are kept
    int controlsRight; // where the controls along the top end, with the template's margin
};

struct DialogLayout {
    QRect view;
    QRect status;
    QRect folderTree;
    QRect fileTree;
};

QSize DefaultClientSize(const LayoutTemplate& place);
QSize MinimumClientSize(const LayoutTemplate& place);
DialogLayout LayOutDialog(const LayoutTemplate& place, QSize client);
