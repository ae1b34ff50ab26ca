// The values that belong to the frame on display: the file's own windows and tables, the pixel
// spacing of enhanced files, and the overlay planes.
#include "imaging/DicomLoader.h"
#include "imaging/StoredWindowReader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/Htj2kFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <gtest/gtest.h>

#include <numeric>

namespace {

StudyInfo Load(const std::filesystem::path& path, int frame = 0) {
    const LoadResult result = LoadDicomFrame(platform::FromUtf8(path.string()), frame);
    EXPECT_TRUE(result.Shown()) << path;
    return result.info;
}

StudyInfo LoadSample(const char* name, int frame = 0) {
    return Load(fixtures::SamplesDir() / name, frame);
}

// Puts a Frame VOI LUT functional group with center\width into item.
void PutFrameWindow(DcmItem& group, const char* center, const char* width) {
    DcmItem* voi = nullptr;
    ASSERT_TRUE(group.findOrCreateSequenceItem(DCM_FrameVOILUTSequence, voi, 0).good());
    voi->putAndInsertString(DCM_WindowCenter, center);
    voi->putAndInsertString(DCM_WindowWidth, width);
}

} // namespace

// The mammogram stores three windows with explanations and three tables of 12 bits.
TEST(FrameValues, AllStoredWindowsAndTablesInTheirOrder) {
    const StudyInfo info = LoadSample("GH133.dcm");
    ASSERT_EQ(info.storedWindows.size(), 6U);
    const struct {
        double center;
        double width;
        int first; // of a table; -1: a linear window
        const wchar_t* explanation;
    } expected[] = {{2653, 900, -1, L"NORMAL"},  {2713, 750, -1, L"HARDER"},
                    {2569, 1050, -1, L"SOFTER"}, {0, 0, 625, L"NORMAL"},
                    {0, 0, 1023, L"HARDER"},     {0, 0, 203, L"SOFTER"}};
    for (size_t i = 0; i < 6; ++i) {
        const StoredWindow& window = info.storedWindows[i];
        EXPECT_EQ(window.explanation, expected[i].explanation) << i;
        if (expected[i].first < 0) {
            EXPECT_EQ(window.lut, nullptr) << i;
            EXPECT_EQ(window.center, expected[i].center) << i;
            EXPECT_EQ(window.width, expected[i].width) << i;
        } else {
            ASSERT_NE(window.lut, nullptr) << i;
            EXPECT_EQ(window.lut->first, expected[i].first) << i;
            EXPECT_EQ(window.lut->bits, 12) << i;
        }
    }
}

// The display test file stores a table alone: 256 entries of 16 bits, from 0 to 65535.
TEST(FrameValues, ATableAlone) {
    const StudyInfo info = LoadSample("vlut_04.dcm");
    ASSERT_EQ(info.storedWindows.size(), 1U);
    const VoiLut& lut = *info.storedWindows[0].lut;
    EXPECT_EQ(lut.first, 0);
    EXPECT_EQ(lut.bits, 16);
    ASSERT_EQ(lut.entries.size(), 256U);
    EXPECT_EQ(lut.Level(-5), 0);
    EXPECT_EQ(lut.Level(128), 128);
    EXPECT_EQ(lut.Level(400), 255);
}

// The enhanced CT keeps its window and pixel spacing in the shared functional groups only.
TEST(FrameValues, EnhancedFilesTakeWindowAndSpacingFromTheFunctionalGroups) {
    for (int frame : {0, 1}) {
        const StudyInfo info = LoadSample("eCT_Supplemental.dcm", frame);
        ASSERT_EQ(info.storedWindows.size(), 1U) << frame;
        EXPECT_EQ(info.storedWindows[0].center, 49.0) << frame;
        EXPECT_EQ(info.storedWindows[0].width, 102.0) << frame;
        EXPECT_DOUBLE_EQ(info.pixelSpacing, 0.388672) << frame;
        EXPECT_EQ(info.pixelSize, (PixelSize{0.388672, 0.388672, SpacingBasis::PixelSpacing}))
            << frame;
    }
}

// A frame's own group wins over the shared one, which wins over the top level; pairs whose
// width is below 1 are no window.
TEST(FrameValues, PerFrameGroupsWinOverSharedOnesAndTheTopLevel) {
    DcmDataset dataset;
    dataset.putAndInsertString(DCM_WindowCenter, "1\\2");
    dataset.putAndInsertString(DCM_WindowWidth, "10\\20");
    EXPECT_EQ(ReadStoredWindows(dataset, 0).size(), 2U) << "the top level without groups";
    DcmItem* shared = nullptr;
    DcmItem* second = nullptr;
    ASSERT_TRUE(
        dataset.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good());
    ASSERT_TRUE(
        dataset.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, second, 1).good());
    PutFrameWindow(*shared, "40\\50", "400\\0");
    PutFrameWindow(*second, "-600.5", "1500");
    const std::vector<StoredWindow> first = ReadStoredWindows(dataset, 0);
    ASSERT_EQ(first.size(), 1U) << "the shared window; width 0 is left out";
    EXPECT_EQ(first[0].center, 40.0);
    const std::vector<StoredWindow> own = ReadStoredWindows(dataset, 1);
    ASSERT_EQ(own.size(), 1U);
    EXPECT_EQ(own[0].center, -600.5);
    EXPECT_EQ(own[0].width, 1500.0);
}

// A header with a hundred thousand windows is read in one pass over its values, not one pass
// per value (which would take minutes).
TEST(FrameValues, ManyStoredWindowsAreReadInOnePass) {
    std::string centers = "40";
    for (int i = 1; i < 100000; ++i)
        centers += "\\40";
    DcmDataset dataset;
    dataset.putAndInsertOFStringArray(DCM_WindowCenter, centers.c_str());
    dataset.putAndInsertOFStringArray(DCM_WindowWidth, centers.c_str());
    EXPECT_EQ(ReadStoredWindows(dataset, 0).size(), 100000U);
}

// A table whose descriptor is SS starts at a negative value; a table shorter than its
// descriptor says is left out.
TEST(FrameValues, TablesReadTheirDescriptor) {
    DcmDataset dataset;
    auto addTable = [&](int index, const std::vector<Sint16>& descriptor, size_t entries) {
        DcmItem* item = nullptr;
        ASSERT_TRUE(dataset.findOrCreateSequenceItem(DCM_VOILUTSequence, item, index).good());
        item->putAndInsertSint16Array(DCM_LUTDescriptor, descriptor.data(),
                                      static_cast<unsigned long>(descriptor.size()));
        std::vector<Uint16> data(entries);
        std::iota(data.begin(), data.end(), Uint16{0});
        item->putAndInsertUint16Array(DCM_LUTData, data.data(),
                                      static_cast<unsigned long>(data.size()));
    };
    addTable(0, {4, -2, 8}, 4);
    addTable(1, {300, 0, 8}, 200);
    const std::vector<StoredWindow> windows = ReadStoredWindows(dataset, 0);
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows[0].lut->first, -2);
    EXPECT_EQ(windows[0].lut->entries, (std::vector<uint16_t>{0, 1, 2, 3}));
}

// The outline of the MR sample's overlay group 6000 is drawn where its Overlay Data sets bits.
TEST(FrameValues, OverlayPlanesOfTheirOwnData) {
    const StudyInfo info = LoadSample("MR-SIEMENS-DICOM-WithOverlays.dcm");
    ASSERT_FALSE(info.overlays.empty());
    EXPECT_EQ(info.overlays.width, 484);
    EXPECT_EQ(info.overlays.height, 484);
    const auto set = std::count(info.overlays.bits.begin(), info.overlays.bits.end(), 1);
    EXPECT_GT(set, 100);
    EXPECT_LT(set, 484 * 484 / 10);
    EXPECT_TRUE(LoadSample("CT_small.dcm").overlays.empty());
}

// An HTJ2K frame with an overlay plane of its own data shows the plane, as any other frame does.
TEST(FrameValues, OverlayPlanesOfAnHtj2kFrame) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(8, 8, std::vector<int32_t>(64, 1000));
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0010), "8"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0011), "8"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0040), "G"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0050), "1\\1"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0100), "1"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0102), "0"});
    spec.words.push_back({DcmTagKey(0x6000, 0x3000), {0, 0x0010, 0, 0}}); // row 2, column 4
    fixtures::TempDir dir;
    fixtures::WriteHtj2kFile(spec, dir / "overlay.dcm", fixtures::EncodeHtj2kFrames(spec));
    LoadResult result = LoadDicomFrame(platform::FromUtf8((dir / "overlay.dcm").string()));
    ASSERT_EQ(result.status, LoadStatus::LoadedGray) << result.reason;
    const StudyInfo& info = result.info;
    ASSERT_FALSE(info.overlays.empty());
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(info.overlays.At(column, row), row == 2 && column == 4)
                << column << "," << row;
    EXPECT_EQ((*result.image.AsGray())[0], 1000);
}

// An overlay in the unused high bit of 16-bit samples with 12 stored, at its origin (row 2,
// column 3, from 1), leaves the modality values alone.
TEST(FrameValues, OverlayPlanesInTheHighBitsAtTheirOrigin) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(8, 8, std::vector<int32_t>(64, 1000));
    spec.bitsStored = 12;
    spec.values[1 * 8 + 2] |= 0x8000; // (row 1, column 2) from 0
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0010), "8"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0011), "8"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0040), "G"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0050), "2\\3"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0100), "16"});
    spec.attributes.push_back({DcmTagKey(0x6000, 0x0102), "15"});
    fixtures::TempDir dir;
    fixtures::WriteFile(spec, dir / "embedded.dcm");
    LoadResult result = LoadDicomFrame(platform::FromUtf8((dir / "embedded.dcm").string()));
    ASSERT_EQ(result.status, LoadStatus::LoadedGray);
    const StudyInfo& info = result.info;
    const Zentrel::CGrayImage<unsigned short>& image = *result.image.AsGray();
    ASSERT_FALSE(info.overlays.empty());
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(info.overlays.At(column, row), row == 2 && column == 4)
                << column << "," << row;
    EXPECT_EQ(image[1 * 8 + 2], 1000) << "the overlay bit is no part of the value";
}
