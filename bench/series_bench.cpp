// The series list on a folder of 2,000 CT slices (512 x 512, 16 bits, realistic headers), in the
// same run as the toolkit reading the same headers alone (loadFileUntilTag stopping before the
// pixel data):
//   x_grouping       the series scan (every header, grouping, body order) and the thumbnail of
//                    each series, over the toolkit's header reading; processor time of the
//                    process, both in turn in each iteration
//   first_thumb_ms   wall-clock milliseconds from asking the dialog's scanner for the folder to
//                    the first thumbnail reaching the GUI thread
//   bytes_per_file   heap kept by the grouping per file (thumbnails apart)
#include "app/SeriesScanner.h"
#include "bench/BenchSupport.h"
#include "display/Thumbnail.h"
#include "imaging/DicomLoader.h"
#include "imaging/SeriesScan.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSlices = 2000;
constexpr int kSize = 512;

// The folder of slices, written once for the whole run; names in an order that is not the
// body's (IM0001 is the top slice).
class SliceFolder {
public:
    SliceFolder() {
        fixtures::ImageSpec spec = fixtures::Ct12Bit(kSize, kSize, {});
        spec.values.assign(size_t{kSize} * kSize, 1024);
        spec.attributes = {{DCM_Modality, "CT"},
                           {DCM_PatientName, "BENCH^SERIES"},
                           {DCM_PatientID, "B26"},
                           {DCM_StudyDate, "20240102"},
                           {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7.26.9"},
                           {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.7.26.9.1"},
                           {DCM_SeriesNumber, "2"},
                           {DCM_SeriesDescription, "Chest 1.0 B30f"},
                           {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
                           {DCM_PixelSpacing, "0.7\\0.7"},
                           {DCM_SliceThickness, "1"},
                           {DCM_WindowCenter, "40"},
                           {DCM_WindowWidth, "400"}};
        std::unique_ptr<DcmFileFormat> file = fixtures::MakeFile(spec);
        DcmDataset& dataset = *file->getDataset();
        for (int i = 0; i < kSlices; ++i) {
            const std::string number = std::to_string(i + 1);
            dataset.putAndInsertString(DCM_InstanceNumber, number.c_str());
            dataset.putAndInsertString(DCM_ImagePositionPatient,
                                       ("-180\\-180\\" + std::to_string(-i)).c_str());
            dataset.putAndInsertString(DCM_SOPInstanceUID,
                                       ("1.2.826.0.1.3680043.9.7.26.9.2." + number).c_str());
            char name[16];
            std::snprintf(name, sizeof name, "IM%04d", i + 1);
            names.push_back(m_dir / name);
            file->saveFile(names.back().c_str(), EXS_LittleEndianExplicit);
        }
        folder = platform::FromUtf8(m_dir.path().string() + "/");
    }

    fixtures::TempDir m_dir;
    std::vector<std::filesystem::path> names;
    std::wstring folder;
};

SliceFolder& Folder() {
    static SliceFolder folder;
    return folder;
}

bool ToolkitHeaders() {
    for (const std::filesystem::path& path : Folder().names) {
        DcmFileFormat file;
        if (file.loadFileUntilTag(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength,
                                  ERM_autoDetect, DCM_PixelData)
                .bad())
            return false;
    }
    return true;
}

// What the dialog's scanner does: the scan, then a thumbnail per series from its middle file.
bool SeriesWithThumbnails() {
    const std::optional<Grouping> grouping = ScanSeries(Folder().folder);
    if (!grouping || grouping->SeriesCount() != 1)
        return false;
    for (size_t i = 0; i < grouping->SeriesCount(); ++i) {
        const Series& series = grouping->SeriesAt(i);
        const SeriesFile& middle = series.files[series.files.size() / 2];
        if (MakeThumbnail(LoadDicomFrame(Folder().folder + middle.name),
                          CSeriesScanner::kThumbnailSize)
                .isNull())
            return false;
    }
    return true;
}

void BM_SeriesScan(benchmark::State& state) {
    Folder();
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [toolkit, series] = clock.MeasureInTurn(ToolkitHeaders, SeriesWithThumbnails);
    state.counters["toolkit_ms"] = toolkit * 1e3;
    state.counters["series_ms"] = series * 1e3;
    clock.ReportAgainst("grouping", series, toolkit);
}
BENCHMARK(BM_SeriesScan)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_FirstThumbnail(benchmark::State& state) {
    Folder();
    double total = 0;
    for (auto _ : state) {
        bool shown = false;
        CSeriesScanner scanner({.progress = [](size_t, size_t) {},
                                .grouped = [](Grouping&&) {},
                                .thumbnail = [&](size_t, const QImage&) { shown = true; }});
        QElapsedTimer timer;
        timer.start();
        scanner.Start(Folder().folder);
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        total += static_cast<double>(timer.nsecsElapsed()) * 1e-6;
    }
    state.counters["first_thumb_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstThumbnail)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GroupingMemory(benchmark::State& state) {
    Folder();
    double perFile = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        std::optional<Grouping> grouping = ScanSeries(Folder().folder);
        const size_t after = mallinfo2().uordblks;
        perFile = static_cast<double>(after - before) / kSlices;
        benchmark::DoNotOptimize(grouping);
    }
    state.counters["bytes_per_file"] = perFile;
}
BENCHMARK(BM_GroupingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
