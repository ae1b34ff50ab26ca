#include "display/OverlayTexts.h"

#include <cstdio>

namespace {

template <typename T> QString Formatted(const char* format, T value) {
    char buffer[100]; // 99 characters and the terminator; longer lines are cut
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

} // namespace

std::array<OverlayText, 12> OverlayTexts(const StudyInfo& info) {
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
        {{5, 246}, QStringLiteral("[R]")},
        {{492, 246}, QStringLiteral("[L]")},
    }};
}
