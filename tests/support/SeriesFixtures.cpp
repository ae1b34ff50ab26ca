#include "tests/support/SeriesFixtures.h"

#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixtures {
namespace {

template <size_t N> std::string Joined(const std::array<double, N>& values) {
    std::ostringstream text;
    for (size_t i = 0; i < N; ++i)
        text << (i ? "\\" : "") << values[i];
    return text.str();
}

} // namespace

void WriteSlice(const SliceSpec& spec, const std::filesystem::path& path) {
    ImageSpec image = Ct12Bit(4, 4, std::vector<int32_t>(16, spec.value));
    image.attributes.insert(image.attributes.end(),
                            {{DCM_StudyInstanceUID, spec.study},
                             {DCM_SeriesInstanceUID, spec.series},
                             {DCM_SeriesNumber, std::to_string(spec.seriesNumber)},
                             {DCM_SeriesDescription, spec.description},
                             {DCM_PatientName, "DOE^JANE"},
                             {DCM_PatientID, "P26"},
                             {DCM_StudyDate, "20240102"},
                             {DCM_StudyTime, "101500"},
                             {DCM_StudyID, "1"},
                             {DCM_AccessionNumber, "A26"}});
    if (spec.instance)
        image.attributes.push_back({DCM_InstanceNumber, std::to_string(*spec.instance)});
    if (spec.position)
        image.attributes.push_back({DCM_ImagePositionPatient, Joined(*spec.position)});
    if (spec.orientation)
        image.attributes.push_back({DCM_ImageOrientationPatient, Joined(*spec.orientation)});
    WriteFile(image, path);
}

InterleavedFolder WriteInterleavedFolder(const std::filesystem::path& folder) {
    const std::string root = "1.2.826.0.1.3680043.9.7.26.2.";
    InterleavedFolder written;
    written.seriesInBodyOrder.resize(4);
    for (int s = 0; s < 4; ++s)
        written.seriesUids.push_back(root + std::to_string(s + 1));
    // {series, instance, step along the normal}; files are named IM1.. in this order, so each
    // series' name order and instance order differ from its body order.
    const struct {
        int series;
        int instance;
        double step;
    } files[] = {{0, 2, 2}, {1, 3, 0}, {2, 3, 1}, {3, 3, 0}, {0, 3, 0}, {1, 1, 2},
                 {2, 1, 2}, {3, 1, 0}, {0, 1, 1}, {1, 2, 1}, {2, 2, 0}, {3, 2, 0}};
    const std::array<double, 6> orientations[] = {kHeadFirst, kFeetFirst, kTilted, kHeadFirst};
    std::vector<std::vector<std::pair<double, std::string>>> bySeries(4);
    for (size_t i = 0; i < std::size(files); ++i) {
        const auto& file = files[i];
        const std::string name = "IM" + std::to_string(i + 1);
        SliceSpec slice;
        slice.series = written.seriesUids[static_cast<size_t>(file.series)];
        slice.seriesNumber = file.series + 1;
        slice.description = "Series " + std::to_string(file.series + 1);
        slice.instance = file.instance;
        const std::array<double, 6>& o = orientations[file.series];
        slice.orientation = o;
        // Along the normal (row x column), 5 mm a step, from a corner off the axes.
        const std::array<double, 3> normal = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                                              o[0] * o[4] - o[1] * o[3]};
        if (file.series != 3)
            slice.position = std::array<double, 3>{-120 + 5 * file.step * normal[0],
                                                   -80 + 5 * file.step * normal[1],
                                                   40 + 5 * file.step * normal[2]};
        slice.value = 1024 + 100 * static_cast<int>(i);
        WriteSlice(slice, folder / name);
        bySeries[static_cast<size_t>(file.series)].push_back(
            {file.series == 3 ? file.instance : file.step, name});
    }
    for (size_t s = 0; s < bySeries.size(); ++s) {
        std::sort(bySeries[s].begin(), bySeries[s].end());
        for (const auto& [key, name] : bySeries[s])
            written.seriesInBodyOrder[s].push_back(name);
    }
    std::ofstream(folder / "README.TXT") << "Not an image.\n";
    written.others = {"README.TXT"};
    return written;
}

void WriteDicomDir(const std::filesystem::path& folder, const std::vector<std::string>& fileIds) {
    DicomDirInterface directory;
    directory.enableInventMode(OFTrue);
    const std::string path = (folder / "DICOMDIR").string();
    if (directory.createNewDicomDir(DicomDirInterface::AP_GeneralPurpose, path.c_str(), "TAVIMO")
            .bad())
        throw std::runtime_error("cannot start the fixture DICOMDIR");
    for (const std::string& id : fileIds) {
        if (directory.addDicomFile(id.c_str(), folder.string().c_str()).bad())
            throw std::runtime_error("cannot add " + id + " to the fixture DICOMDIR");
    }
    if (directory.writeDicomDir().bad())
        throw std::runtime_error("cannot write the fixture DICOMDIR");
}

Disc WriteDisc(const std::filesystem::path& root) {
    Disc disc;
    for (int series = 0; series < 2; ++series) {
        const std::string folder = "DICOM/ST000/SE00" + std::to_string(series);
        std::filesystem::create_directories(root / folder);
        for (int image = 0; image < 3; ++image) {
            const std::string id = folder + "/IM00000" + std::to_string(image);
            SliceSpec slice;
            slice.series = "1.2.826.0.1.3680043.9.7.26.3." + std::to_string(series);
            slice.seriesNumber = series + 1;
            slice.instance = 3 - image;
            slice.value = 1024 + 100 * (3 * series + image);
            WriteSlice(slice, root / id);
            disc.ids.push_back(id);
        }
    }
    WriteDicomDir(root, disc.ids);
    return disc;
}

} // namespace fixtures
