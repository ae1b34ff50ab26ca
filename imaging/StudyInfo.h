#pragma once

#include <cstdint>
#include <string>

// The header values of the current file that the viewer draws next to the pixels.
struct StudyInfo {
    int16_t windowCenter = 0;
    int16_t windowWidth = 0;
    double pixelSpacing = 0.0;
    std::wstring patientName;
    std::wstring patientId;
    std::wstring patientBirthDate;
    std::wstring patientSex;
    std::wstring studyDate;
    std::wstring acquisitionTime;
    std::wstring seriesDescription;
    // The transfer syntax of the file, by name (not drawn: the renderer's --info prints it).
    std::string transferSyntax;

    bool operator==(const StudyInfo&) const = default;
};
