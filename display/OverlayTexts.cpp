#include "display/OverlayTexts.h"

#include "display/SideMarkers.h"

namespace {

// Formats in the C locale whatever the user's locale: "0.7031", never "0,7031". Lines are cut
// to 99 characters.
template <typename T> QString Formatted(const char* format, T value) {
    return QString::asprintf(format, value).left(99);
}

} // namespace

std::array<OverlayText, 14> OverlayTexts(const StudyInfo& info) {
    const SideMarkers markers = OrientationMarkers(info);
    return {{
        {{5, 5}, QString::fromStdWString(info.patientName)},
        {{5, 20}, QString::fromStdWString(info.patientId)},
        {{5, 35}, QString::fromStdWString(info.patientBirthDate)},
        {{5, 50}, QString::fromStdWString(info.patientSex)},
        {{5, 65}, QString::fromStdWString(info.studyDate)},
        {{5, 80}, QString::fromStdWString(info.acquisitionTime)},
        {{5, 95}, QString::fromStdWString(info.seriesDescription)},
        {{5, 120}, Formatted("Level: %d", int{info.windowCenter})},
        {{5, 135}, Formatted("Width: %d", int{info.windowWidth})},
        {{5, 150}, Formatted("Spacing: %4.4f", info.pixelSpacing)},
        {{5, 246}, QString::fromStdWString(markers.left)},
        {{492, 246}, QString::fromStdWString(markers.right), TextAnchor::EndOfMarker},
        {{256, 5}, QString::fromStdWString(markers.top), TextAnchor::TopCentre},
        {{256, 492}, QString::fromStdWString(markers.bottom), TextAnchor::TopCentre},
    }};
}
