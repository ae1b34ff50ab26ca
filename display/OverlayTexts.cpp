#include "display/OverlayTexts.h"

#include "display/SideMarkers.h"

namespace {

// Formats in the C locale whatever the user's locale: "0.7031", never "0,7031". Lines are cut
// to 99 characters.
template <typename T> QString Formatted(const char* format, T value) {
    return QString::asprintf(format, value).left(99);
}

// "Frame: n / N" for a file of several frames, nothing for a single frame.
QString FrameLine(const StudyInfo& info) {
    if (info.frameCount <= 1)
        return {};
    return QStringLiteral("Frame: %1 / %2").arg(info.frame + 1).arg(info.frameCount);
}

// The level and width lines of the window in use.
std::array<QString, 2> WindowLines(const ViewSettings* drawnWith) {
    if (!drawnWith)
        return {};
    if (drawnWith->lut)
        return {QStringLiteral("VOI LUT"), QString()};
    return {Formatted("Level: %d", drawnWith->level), Formatted("Width: %d", drawnWith->width)};
}

// A side marker stands this far from its edge, a line's height, so that the left and right ones
// stand 10 pixels above the middle and the bottom one 20 pixels above the edge.
constexpr int kMarkerInset = 20;
constexpr int kMarkerHalfHeight = 10;

} // namespace

std::array<OverlayText, 15> OverlayTexts(const StudyInfo& info, const ViewSettings* drawnWith,
                                         ViewportSize viewport, const ViewTransform& transform) {
    const SideMarkers own = OrientationMarkers(info);
    const std::array<std::wstring, 4> edges =
        TransformedEdges({own.left, own.right, own.top, own.bottom}, transform);
    const SideMarkers markers{edges[0], edges[1], edges[2], edges[3]};
    const int middleX = viewport.width / 2;
    const int middleY = viewport.height / 2 - kMarkerHalfHeight;
    const std::array<QString, 2> window = WindowLines(drawnWith);
    return {{
        {{5, 5}, QString::fromStdWString(info.patientName)},
        {{5, 20}, QString::fromStdWString(info.patientId)},
        {{5, 35}, QString::fromStdWString(info.patientBirthDate)},
        {{5, 50}, QString::fromStdWString(info.patientSex)},
        {{5, 65}, QString::fromStdWString(info.studyDate)},
        {{5, 80}, QString::fromStdWString(info.acquisitionTime)},
        {{5, 95}, QString::fromStdWString(info.seriesDescription)},
        {{5, 120}, window[0]},
        {{5, 135}, window[1]},
        {{5, 150}, Formatted("Spacing: %4.4f", info.pixelSpacing)},
        {{5, 165}, FrameLine(info)},
        {{5, middleY}, QString::fromStdWString(markers.left)},
        {{viewport.width - kMarkerInset, middleY},
         QString::fromStdWString(markers.right),
         TextAnchor::EndOfMarker},
        {{middleX, 5}, QString::fromStdWString(markers.top), TextAnchor::TopCentre},
        {{middleX, viewport.height - kMarkerInset},
         QString::fromStdWString(markers.bottom),
         TextAnchor::TopCentre},
    }};
}
