// The series list's model: a folder's files grouped by series in body order, a DICOMDIR's
// records, and the renderer's --series, which prints the same grouping.
#include "imaging/SeriesScan.h"
#include "imaging/SliceHeaderReader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/SeriesFixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

std::wstring Folder(const fs::path& path) {
    return platform::FromUtf8KeepingBytes(path.string() + "/");
}

std::vector<std::string> Names(const Series& series) {
    std::vector<std::string> names;
    for (const SeriesFile& file : series.files)
        names.push_back((file.missing ? "missing: " : "") + platform::ToUtf8(file.name));
    return names;
}

std::vector<std::string> Others(const Grouping& grouping) {
    std::vector<std::string> names;
    for (const std::wstring& name : grouping.others)
        names.push_back(platform::ToUtf8(name));
    return names;
}

fixtures::SliceSpec Slice(std::string series, int instance) {
    fixtures::SliceSpec slice;
    slice.series = std::move(series);
    slice.instance = instance;
    return slice;
}

// Every file below root with its size and modification time.
std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& root) {
    std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files[entry.path()] = {entry.is_regular_file() ? entry.file_size() : 0,
                               entry.last_write_time()};
    return files;
}

struct ToolRun {
    int exitCode;
    std::string output;
    std::string errors;
};

ToolRun SeriesTool(const fs::path& path) {
    QProcess process;
    process.start(TAVIMO_RENDER_PATH, {"--series", QString::fromStdString(path.string())});
    process.waitForFinished(60000);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

TEST(SeriesScan, GroupsInterleavedSeriesInBodyOrder) {
    fixtures::TempDir dir;
    const fixtures::InterleavedFolder written = fixtures::WriteInterleavedFolder(dir.path());
    const std::optional<Grouping> grouping = ScanSeries(Folder(dir.path()));
    ASSERT_TRUE(grouping);
    EXPECT_FALSE(grouping->fromDirectory);
    ASSERT_EQ(grouping->studies.size(), 1u);
    const Study& study = grouping->studies[0];
    EXPECT_EQ(study.patientName, L"DOE^JANE");
    ASSERT_EQ(study.series.size(), 4u);
    for (size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const Series& series = study.series[s];
        EXPECT_EQ(series.uid, written.seriesUids[s]);
        EXPECT_EQ(series.number, static_cast<int>(s) + 1);
        EXPECT_EQ(series.modality, L"CT");
        EXPECT_EQ(series.description, L"Series " + std::to_wstring(s + 1));
        EXPECT_EQ(Names(series), written.seriesInBodyOrder[s]);
    }
    EXPECT_EQ(Others(*grouping), written.others);
}

TEST(SeriesScan, FilesWithoutASeriesUidAreEachASeriesOfTheirOwn) {
    fixtures::TempDir dir;
    fixtures::WriteSlice(Slice("", 1), dir / "A");
    fixtures::WriteSlice(Slice("", 2), dir / "B");
    fixtures::WriteSlice(Slice("1.2.3", 1), dir / "C");
    fixtures::WriteSlice(Slice("1.2.3", 2), dir / "D");
    const std::optional<Grouping> grouping = ScanSeries(Folder(dir.path()));
    ASSERT_TRUE(grouping);
    ASSERT_EQ(grouping->studies.size(), 1u);
    std::vector<std::vector<std::string>> series;
    for (const Series& one : grouping->studies[0].series)
        series.push_back(Names(one));
    std::sort(series.begin(), series.end());
    EXPECT_EQ(series, (std::vector<std::vector<std::string>>{{"A"}, {"B"}, {"C", "D"}}));
}

TEST(SeriesScan, RendererPrintsTheSameGrouping) {
    fixtures::TempDir dir;
    const fixtures::InterleavedFolder written = fixtures::WriteInterleavedFolder(dir.path());
    const ToolRun run = SeriesTool(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::string expected;
    for (size_t s = 0; s < 4; ++s) {
        expected += (s ? "\n" : "") + std::string("Study UID: 1.2.826.0.1.3680043.9.7.26.1\n") +
                    "Series UID: " + written.seriesUids[s] +
                    "\nModality: CT\nSeries number: " + std::to_string(s + 1) +
                    "\nDescription: Series " + std::to_string(s + 1) + "\nImages: 3\n";
        for (const std::string& name : written.seriesInBodyOrder[s])
            expected += name + "\n";
    }
    expected += "\nOther files: 1\nREADME.TXT\n";
    EXPECT_EQ(run.output, expected);
}

TEST(SeriesScan, RendererRefusesAPlainFile) {
    fixtures::TempDir dir;
    std::ofstream(dir / "notes.txt") << "text\n";
    const ToolRun run = SeriesTool(dir / "notes.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("is neither a folder nor a DICOMDIR"), std::string::npos);
    EXPECT_TRUE(run.output.empty());
}

// A header is read up to the pixel data alone: a file cut within its pixel data is grouped as
// the image it is.
TEST(SeriesScan, ReadsNoPixelData) {
    fixtures::TempDir dir;
    fixtures::WriteSlice(Slice("1.2.3", 1), dir / "IM1");
    const auto size = fs::file_size(dir / "IM1");
    fs::resize_file(dir / "IM1", size - 8);
    const SliceHeader header = ReadSliceHeader(Folder(dir.path()) + L"IM1");
    EXPECT_EQ(header.kind, SliceHeader::Kind::Image);
    EXPECT_EQ(header.seriesUid, "1.2.3");
    EXPECT_EQ(header.place.instanceNumber, 1);
}

// Every name below root in lower case, as a disc mounted with lower-case names shows them.
void LowerCaseNames(const fs::path& root) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(entry.path());
    // Deepest first, so that a renamed folder does not move the paths below it.
    std::sort(paths.rbegin(), paths.rend());
    for (const fs::path& path : paths) {
        std::string name = path.filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        fs::rename(path, path.parent_path() / name);
    }
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    return text;
}

TEST(SeriesScan, ListsADiscFromItsDicomdirWhateverTheCase) {
    for (const bool lowerCase : {false, true}) {
        SCOPED_TRACE(lowerCase ? "lower-case names on disc" : "upper-case names on disc");
        fixtures::TempDir dir;
        const fixtures::Disc disc = fixtures::WriteDisc(dir.path());
        if (lowerCase)
            LowerCaseNames(dir.path());
        const std::string onDisc = lowerCase ? "dicomdir" : "DICOMDIR";
        // The folder, and the DICOMDIR itself, list the same.
        for (const std::wstring& path :
             {Folder(dir.path()), Folder(dir.path()) + platform::FromUtf8(onDisc)}) {
            const std::optional<Grouping> grouping = ScanSeries(path);
            ASSERT_TRUE(grouping);
            EXPECT_TRUE(grouping->fromDirectory);
            ASSERT_EQ(grouping->studies.size(), 1u);
            EXPECT_EQ(grouping->studies[0].patientId, L"P26");
            ASSERT_EQ(grouping->studies[0].series.size(), 2u);
            for (size_t s = 0; s < 2; ++s) {
                std::vector<std::string> expected(disc.ids.begin() + 3 * s + 0,
                                                  disc.ids.begin() + 3 * s + 3);
                std::reverse(expected.begin(), expected.end());
                for (std::string& id : expected)
                    id = lowerCase ? Lower(id) : id;
                EXPECT_EQ(Names(grouping->studies[0].series[s]), expected);
            }
        }
    }
}

TEST(SeriesScan, MarksImagesTheDiscLacks) {
    fixtures::TempDir dir;
    const fixtures::Disc disc = fixtures::WriteDisc(dir.path());
    fs::remove(dir / disc.ids[1]);
    const auto before = Snapshot(dir.path());
    const std::optional<Grouping> grouping = ScanSeries(Folder(dir.path()));
    EXPECT_EQ(Snapshot(dir.path()), before) << "nothing is written";
    ASSERT_TRUE(grouping);
    const Series& series = grouping->studies.at(0).series.at(0);
    EXPECT_EQ(Names(series),
              (std::vector<std::string>{disc.ids[2], "missing: " + disc.ids[1], disc.ids[0]}));
    const ToolRun run = SeriesTool(dir / "DICOMDIR");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Images: 3\n" + disc.ids[2] + "\nmissing: " + disc.ids[1] + "\n"),
              std::string::npos)
        << run.output;
}

// A DICOMDIR that cannot be read leaves the folder's files to be read one by one.
TEST(SeriesScan, FallsBackToTheFilesPastADamagedDicomdir) {
    for (const bool truncated : {false, true}) {
        SCOPED_TRACE(truncated ? "truncated" : "garbage");
        fixtures::TempDir dir;
        for (int i = 1; i <= 2; ++i)
            fixtures::WriteSlice(Slice("1.2.3", 3 - i), dir / ("IM" + std::to_string(i)));
        fixtures::WriteDicomDir(dir.path(), {"IM1", "IM2"});
        if (truncated)
            fs::resize_file(dir / "DICOMDIR", fs::file_size(dir / "DICOMDIR") / 2);
        else
            std::ofstream(dir / "DICOMDIR", std::ios::trunc) << std::string(600, '\x7f');
        const auto before = Snapshot(dir.path());
        const std::optional<Grouping> grouping = ScanSeries(Folder(dir.path()));
        EXPECT_EQ(Snapshot(dir.path()), before) << "nothing is written";
        ASSERT_TRUE(grouping);
        EXPECT_FALSE(grouping->fromDirectory);
        ASSERT_EQ(grouping->SeriesCount(), 1u);
        EXPECT_EQ(Names(grouping->SeriesAt(0)), (std::vector<std::string>{"IM2", "IM1"}));
        EXPECT_EQ(Others(*grouping), std::vector<std::string>{"DICOMDIR"});
    }
}

TEST(SeriesScan, StopsWhenCancelled) {
    fixtures::TempDir dir;
    fixtures::WriteInterleavedFolder(dir.path());
    size_t read = 0;
    const std::optional<Grouping> grouping =
        ScanSeries(Folder(dir.path()), {.progress = [&](size_t done, size_t) { read = done; },
                                        .cancelled = [] { return true; }});
    EXPECT_FALSE(grouping);
    EXPECT_EQ(read, 0u) << "no file is read once cancelled";
}

} // namespace
