// Writes a CT series (one study, one series) for the renderer and DICOMweb benchmarks:
// make_series FOLDER COUNT
// Each slice is 512 x 512, 12 bits stored with intercept -1024: a body-like ellipse of soft
// tissue with lungs and a spine that move from slice to slice, over air, with some noise.
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kSide = 512;

bool Inside(double x, double y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx;
    const double dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

std::vector<int32_t> Slice(int index, std::mt19937& noise) {
    std::normal_distribution<double> grain(0, 12);
    std::vector<int32_t> values(static_cast<size_t>(kSide) * kSide);
    const double shift = 20 * std::sin(index / 40.0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            double hu = -1000;
            if (Inside(x, y, 256, 256, 220, 170))
                hu = 40;
            if (Inside(x, y, 170 + shift, 240, 60, 90) || Inside(x, y, 342 - shift, 240, 60, 90))
                hu = -850;
            if (Inside(x, y, 256, 360 + shift / 2, 28, 24))
                hu = 700;
            values[static_cast<size_t>(y) * kSide + x] =
                std::clamp(static_cast<int32_t>(hu + 1024 + grain(noise)), 0, 4095);
        }
    }
    return values;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_series FOLDER COUNT\n");
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::stoi(argv[2]);
    std::filesystem::create_directories(folder);
    std::mt19937 noise(15);
    for (int i = 0; i < count; ++i) {
        fixtures::ImageSpec spec = fixtures::Ct12Bit(kSide, kSide, Slice(i, noise));
        spec.attributes.push_back({DCM_PatientName, "Series^Bench"});
        spec.attributes.push_back({DCM_InstanceNumber, std::to_string(i + 1)});
        // One study and one series, axial slices 1 mm apart, as an archive would hold them.
        spec.attributes.push_back({DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7.30.300"});
        spec.attributes.push_back({DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.7.30.300.1"});
        spec.attributes.push_back({DCM_StudyDate, "20250301"});
        spec.attributes.push_back({DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"});
        spec.attributes.push_back({DCM_ImagePositionPatient, "-256\\-256\\" + std::to_string(-i)});
        char name[32];
        std::snprintf(name, sizeof name, "slice%03d.dcm", i + 1);
        fixtures::WriteFile(spec, folder / name);
    }
    return 0;
}
