// Browsing and loading never write: every file of a folder is loaded and composed the way the
// viewer does after a selection, and afterwards no file's bytes, modification time or name
// changed, and nothing was added.
#include "display/DibSection.h"
#include "display/ViewportComposer.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/BrokenFiles.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/ToolkitConsole.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace fs = std::filesystem;

namespace {

struct FileState {
    std::string bytes;
    fs::file_time_type modified;
    bool operator==(const FileState&) const = default;
};

// Every entry of folder, a folder's state being its name alone.
std::map<fs::path, FileState> Snapshot(const fs::path& folder) {
    std::map<fs::path, FileState> states;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        FileState& state = states[entry.path().filename()];
        if (entry.is_regular_file()) {
            state.bytes = fixtures::ReadBytes(entry.path());
            state.modified = entry.last_write_time();
        }
    }
    return states;
}

// Selects every entry of folder in turn, as the file list offers them: load, then on success
// a new surface and a composed picture, all over one dialog's state.
int LoadEveryEntry(const fs::path& folder) {
    fixtures::CapturedConsole console;
    fixtures::RecordedMessageBoxes boxes;
    StudyInfo info;
    Zentrel::CGrayImage<unsigned short> image;
    CDIBSectionLite surface;
    CViewportComposer composer(QGuiApplication::font());
    int loaded = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!LoadDicomImage(info, platform::FromUtf8(entry.path().string()), image))
            continue;
        ++loaded;
        surface.Create24Bit(image.m_nWidth, image.m_nHeight);
        composer.Compose(image, surface, ViewSettings{}, info);
    }
    return loaded;
}

void WriteFolder(const fs::path& folder) {
    fixtures::ImageSpec ct = fixtures::Ct12Bit(8, 8, {});
    ct.values = fixtures::Ramp(ct, 5);
    for (E_TransferSyntax xfer :
         {EXS_LittleEndianExplicit, EXS_BigEndianExplicit, EXS_DeflatedLittleEndianExplicit,
          EXS_JPEGProcess14SV1, EXS_RLELossless, EXS_JPEG2000LosslessOnly})
        fixtures::WriteFile(ct, folder / ("ct-" + std::to_string(xfer) + ".dcm"), xfer);
    const std::string valid = fixtures::ReadBytes(folder / "ct-3.dcm");
    fixtures::WriteBytes(folder / "truncated.dcm", valid.substr(0, valid.size() / 2));
    fixtures::WriteBytes(folder / "zeros.dcm", std::string(2048, '\0'));
    fixtures::WriteBytes(folder / "empty", "");
    fixtures::WriteBytes(folder / "notes.txt", "not a DICOM file");
    fs::create_directory(folder / "subfolder.dcm");
    if (fixtures::SamplesPresent())
        for (const char* sample : {"CT_small.dcm", "MR_small_RLE.dcm", "image_dfl.dcm"})
            fs::copy_file(fixtures::SamplesDir() / sample, folder / sample);
}

} // namespace

TEST(ReadOnly, LoadingEveryFileOfAFolderChangesNothingInIt) {
    fixtures::TempDir dir;
    WriteFolder(dir.path());
    // Times well in the past, so that a rewrite shows even within the same second.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        if (entry.is_regular_file())
            fs::last_write_time(entry.path(), past);
    const auto before = Snapshot(dir.path());

    EXPECT_GE(LoadEveryEntry(dir.path()), 6);

    const auto after = Snapshot(dir.path());
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, state] : before) {
        SCOPED_TRACE(name.string());
        ASSERT_TRUE(after.count(name));
        EXPECT_TRUE(after.at(name) == state);
    }
    SKIP_WITHOUT_SAMPLES(); // the fixtures were loaded; the samples were not
}
