// Files read through the windowed stream, alone or with the windows the walk before it kept, come
// out as the toolkit's own file reading gives them: the same report, and the same dataset down to
// the values left on disk and read later.
#include "imaging/DatasetExtent.h"
#include "imaging/WindowedFileStream.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The files to compare: every public sample, and fixtures of what the samples lack.
std::vector<std::filesystem::path> Subjects(const fixtures::TempDir& dir) {
    std::vector<std::filesystem::path> files;
    if (fixtures::SamplesPresent())
        for (const auto& entry : std::filesystem::directory_iterator(fixtures::SamplesDir()))
            if (entry.is_regular_file() && entry.path().extension() != ".tsv" &&
                entry.path().extension() != ".md")
                files.push_back(entry.path());
    std::vector<int32_t> values(64 * 48);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>(i % 4096);
    const fixtures::ImageSpec spec = fixtures::Ct12Bit(64, 48, values);
    fixtures::WriteFile(spec, dir / "jpeg.dcm", EXS_JPEGProcess14SV1);
    fixtures::WriteRepeatedFrames(dir / "jpeg.dcm", dir / "frames.dcm", 40);
    fixtures::WriteFile(spec, dir / "deflated.dcm", EXS_DeflatedLittleEndianExplicit);
    const std::string whole = Bytes(dir / "frames.dcm");
    std::ofstream(dir / "cut.dcm", std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(dir / "text.dcm") << "not a DICOM file\n";
    for (const char* name : {"frames.dcm", "deflated.dcm", "cut.dcm", "text.dcm"})
        files.push_back(dir / name);
    return files;
}

// Small values read at once, larger ones left on disk: every fixture and sample has both.
constexpr Uint32 kMaxReadLength = 64;

std::string MetaText(DcmFileFormat& file) {
    std::ostringstream text;
    file.getMetaInfo()->print(text);
    return text.str();
}

// The dataset written out, each value left on disk read back through the stream's factory (the
// meta information is left out: writing it would make new identifiers).
OFCondition SaveDataset(DcmFileFormat& file, const std::filesystem::path& to) {
    return file.saveFile(to.c_str(), EXS_Unknown, EET_UndefinedLength, EGL_noChange, EPD_noChange,
                         0, 0, EWM_dataset);
}

// Read alone, and as the loader reads: after the walk, with the windows it kept.
TEST(WindowedFileStream, ReadsEveryFileAsTheToolkitsFileReadingDoes) {
    fixtures::TempDir dir;
    for (const auto& path : Subjects(dir)) {
        DcmFileFormat toolkit;
        const OFCondition expected = toolkit.loadFile(path.c_str(), EXS_Unknown, EGL_noChange,
                                                      kMaxReadLength, ERM_autoDetect);
        const auto toolkitCopy = dir / "toolkit.out", windowedCopy = dir / "windowed.out";
        const OFCondition toolkitSaved =
            expected.good() ? SaveDataset(toolkit, toolkitCopy) : expected;
        for (const bool afterWalk : {false, true}) {
            SCOPED_TRACE(path.string() + (afterWalk ? " after the walk" : " alone"));
            WindowCache windows;
            if (afterWalk)
                MeasureDatasetExtent(path.string(), &windows);
            DcmFileFormat windowed;
            const OFCondition read = LoadWindowed(windowed, path.string(), kMaxReadLength,
                                                  afterWalk ? &windows : nullptr);
            EXPECT_STREQ(read.text(), expected.text());
            if (expected.bad())
                continue;
            EXPECT_EQ(MetaText(windowed), MetaText(toolkit));
            EXPECT_STREQ(SaveDataset(windowed, windowedCopy).text(), toolkitSaved.text());
            if (toolkitSaved.good()) {
                EXPECT_TRUE(Bytes(windowedCopy) == Bytes(toolkitCopy));
            }
        }
    }
    SKIP_WITHOUT_SAMPLES(); // the fixtures were compared; the samples were not
}

TEST(WindowedFileStream, FileCutShortAfterOpeningEndsTheStream) {
    fixtures::TempDir dir;
    const auto path = dir / "shrinking.bin";
    std::ofstream(path, std::ios::binary) << std::string(100000, 'x');
    WindowedFileStream stream(path.string());
    std::filesystem::resize_file(path, 10000);
    std::vector<char> buffer(50000);
    EXPECT_EQ(stream.read(buffer.data(), 300), 300);
    EXPECT_EQ(stream.read(buffer.data(), static_cast<offile_off_t>(buffer.size())), 9700);
    EXPECT_TRUE(stream.eos());
    EXPECT_EQ(stream.read(buffer.data(), 10), 0);
}

} // namespace
