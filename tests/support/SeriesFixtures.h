#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

// One CT slice of a series, 4 x 4, all of its samples value.
struct SliceSpec {
    std::string study = "1.2.826.0.1.3680043.9.7.26.1";
    std::string series;
    int seriesNumber = 1;
    std::string description;
    std::optional<int> instance;
    std::optional<std::array<double, 3>> position;
    std::optional<std::array<double, 6>> orientation;
    int value = 1024;
};

void WriteSlice(const SliceSpec& spec, const std::filesystem::path& path);

// The orientations of the folder of interleaved series: axial head first, axial feet first
// (rows run to the patient's right), and a gantry tilted by 20 degrees.
inline constexpr std::array<double, 6> kHeadFirst = {1, 0, 0, 0, 1, 0};
inline constexpr std::array<double, 6> kFeetFirst = {-1, 0, 0, 0, 1, 0};
inline constexpr std::array<double, 6> kTilted = {1, 0, 0, 0, 0.9396926, -0.3420201};

// A folder of one study's interleaved series whose name order differs from their body order.
struct InterleavedFolder {
    // Each series' files in body order; names IM1 ... IM12 in the folder.
    std::vector<std::vector<std::string>> seriesInBodyOrder;
    std::vector<std::string> seriesUids;
    std::vector<std::string> others; // files that are not images
};
// Writes into folder: series 1, head first; 2, feet first; 3, tilted; 4, without positions
// (ordered by Instance Number); and a text file.
InterleavedFolder WriteInterleavedFolder(const std::filesystem::path& folder);

// Writes folder/DICOMDIR (General Purpose CD profile) naming the DICOM files fileIds, each a
// path below folder with "/" between its upper-case components.
void WriteDicomDir(const std::filesystem::path& folder, const std::vector<std::string>& fileIds);

// A disc: DICOMDIR at root, two series of three images below DICOM/ST000/SE000 and SE001, named
// IM000000 .. IM000002 with Instance Numbers 3, 2, 1 (the body order is the names' reverse).
struct Disc {
    std::vector<std::string> ids; // the file IDs, series by series, in name order
};
Disc WriteDisc(const std::filesystem::path& root);

} // namespace fixtures
