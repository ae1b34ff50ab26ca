#include "imaging/StudyInfoReader.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

namespace {

StudyInfo Read(const std::vector<std::pair<DcmTagKey, std::string>>& attributes) {
    fixtures::ImageSpec spec;
    spec.attributes = attributes;
    auto file = fixtures::MakeFile(spec);
    StudyInfo info;
    ReadStudyInfo(info, *file);
    return info;
}

} // namespace

TEST(StudyInfo, MissingAttributesGiveEmptyValues) {
    StudyInfo info;
    info.windowCenter = 5;
    info.pixelSpacing = 2.0;
    info.patientName = L"old";
    auto file = fixtures::MakeFile({});
    ReadStudyInfo(info, *file);
    EXPECT_EQ(info.windowCenter, 0);
    EXPECT_EQ(info.windowWidth, 0);
    EXPECT_EQ(info.pixelSpacing, 0.0);
    EXPECT_EQ(info.patientName, L"");
    EXPECT_EQ(info.seriesDescription, L"");
}

TEST(StudyInfo, ReadsFirstValuesOfEveryField) {
    const StudyInfo info = Read({{DCM_WindowCenter, "40\\400"},
                                 {DCM_WindowWidth, "350\\1500"},
                                 {DCM_PixelSpacing, "0.7\\0.8"},
                                 {DCM_PatientName, "Doe^John"},
                                 {DCM_PatientID, "ID42"},
                                 {DCM_PatientBirthDate, "19700101"},
                                 {DCM_PatientSex, "M"},
                                 {DCM_StudyDate, "20240102"},
                                 {DCM_AcquisitionTime, "101010.5"},
                                 {DCM_SeriesDescription, "Chest"}});
    EXPECT_EQ(info.windowCenter, 40);
    EXPECT_EQ(info.windowWidth, 350);
    EXPECT_DOUBLE_EQ(info.pixelSpacing, 0.7);
    EXPECT_EQ(info.patientName, L"Doe^John");
    EXPECT_EQ(info.patientId, L"ID42");
    EXPECT_EQ(info.patientBirthDate, L"19700101");
    EXPECT_EQ(info.patientSex, L"M");
    EXPECT_EQ(info.studyDate, L"20240102");
    EXPECT_EQ(info.acquisitionTime, L"101010.5");
    EXPECT_EQ(info.seriesDescription, L"Chest");
}

TEST(StudyInfo, PixelSizeKeepsBothSpacingsAndItsBasis) {
    const struct {
        const char* desc;
        std::vector<std::pair<DcmTagKey, std::string>> attributes;
        PixelSize expected;
    } cases[] = {
        {"Pixel Spacing: rows, then columns",
         {{DCM_PixelSpacing, "0.5\\0.25"}},
         {0.5, 0.25, SpacingBasis::PixelSpacing}},
        {"Pixel Spacing wins over Imager Pixel Spacing",
         {{DCM_PixelSpacing, "0.2\\0.2"}, {DCM_ImagerPixelSpacing, "0.3\\0.3"}},
         {0.2, 0.2, SpacingBasis::PixelSpacing}},
        {"Imager Pixel Spacing alone: at the detector",
         {{DCM_ImagerPixelSpacing, "0.139\\0.14"}},
         {0.139, 0.14, SpacingBasis::Detector}},
        {"no spacing", {}, {}},
        {"one value only", {{DCM_PixelSpacing, "0.5"}}, {}},
        {"zero", {{DCM_PixelSpacing, "0\\0.5"}}, {}},
        {"a damaged Pixel Spacing leaves Imager Pixel Spacing",
         {{DCM_PixelSpacing, "-1\\0.5"}, {DCM_ImagerPixelSpacing, "0.1\\0.1"}},
         {0.1, 0.1, SpacingBasis::Detector}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.attributes).pixelSize, c.expected) << c.desc;
}

// Frame Time first, then Frame Time Vector's mean (its first value is the first frame's 0), then
// Cine Rate, then Recommended Display Frame Rate; a value that gives no
// positive rate leaves the next source.
TEST(StudyInfo, FrameRateFromTheFirstSourceTheFileStates) {
    const struct {
        const char* desc;
        std::vector<std::pair<DcmTagKey, std::string>> attributes;
        double expected;
    } cases[] = {
        {"none", {}, 0.0},
        {"Frame Time in ms", {{DCM_FrameTime, "40"}}, 25.0},
        {"Cine Rate", {{DCM_CineRate, "15"}}, 15.0},
        {"Recommended Display Frame Rate", {{DCM_RecommendedDisplayFrameRate, "12"}}, 12.0},
        {"Frame Time wins",
         {{DCM_FrameTime, "50"}, {DCM_CineRate, "15"}, {DCM_RecommendedDisplayFrameRate, "12"}},
         20.0},
        {"Cine Rate before the recommended rate",
         {{DCM_CineRate, "15"}, {DCM_RecommendedDisplayFrameRate, "12"}},
         15.0},
        {"a zero Frame Time leaves Cine Rate", {{DCM_FrameTime, "0"}, {DCM_CineRate, "8"}}, 8.0},
        {"Frame Time Vector's mean", {{DCM_FrameTimeVector, "0\\20\\60\\40"}}, 25.0},
        {"Frame Time Vector of one frame", {{DCM_FrameTimeVector, "50"}}, 20.0},
        {"Frame Time before the vector",
         {{DCM_FrameTime, "100"}, {DCM_FrameTimeVector, "0\\20"}, {DCM_CineRate, "15"}},
         10.0},
        {"the vector before Cine Rate",
         {{DCM_FrameTimeVector, "0\\50\\50"}, {DCM_CineRate, "15"}},
         20.0},
        {"a negative time in the vector leaves Cine Rate",
         {{DCM_FrameTimeVector, "0\\40\\-40"}, {DCM_CineRate, "15"}},
         15.0},
        {"a vector of zeros leaves Cine Rate",
         {{DCM_FrameTimeVector, "0\\0"}, {DCM_CineRate, "8"}},
         8.0},
        {"a negative rate gives none", {{DCM_CineRate, "-5"}}, 0.0},
        {"a tiny Frame Time beyond a double's range gives none", {{DCM_FrameTime, "1e-320"}}, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Read(c.attributes).frameRate, c.expected) << c.desc;
}

TEST(StudyInfo, WindowValuesReadLikeAtoiKeepingLow16Bits) {
    const struct {
        const char* text;
        int16_t expected;
    } cases[] = {{"-600", -600},    {"40.5", 40}, {"00500", 500},
                 {"40000", -25536}, {"abc", 0},   {"99999999999999999999", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Read({{DCM_WindowCenter, c.text}}).windowCenter, c.expected) << c.text;
}

TEST(StudyInfo, BytesWidenOneToOneWithoutDeclaredCharset) {
    const StudyInfo info = Read({{DCM_PatientName, "Buc^J\xE9r\xF4me"}});
    EXPECT_EQ(info.patientName, L"Buc^J\u00E9r\u00F4me");
}

TEST(StudyInfo, DeclaredCharsetDecodesTexts) {
    const StudyInfo latin1 =
        Read({{DCM_SpecificCharacterSet, "ISO_IR 100"}, {DCM_PatientName, "Buc^J\xE9r\xF4me"}});
    EXPECT_EQ(latin1.patientName, L"Buc^J\u00E9r\u00F4me");
    const StudyInfo greek =
        Read({{DCM_SpecificCharacterSet, "ISO_IR 126"}, {DCM_PatientName, "\xC4\xE9\xEF"}});
    EXPECT_EQ(greek.patientName, L"\u0394\u03B9\u03BF");
    const StudyInfo utf8 = Read({{DCM_SpecificCharacterSet, "ISO_IR 192"},
                                 {DCM_PatientName, "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F"}});
    EXPECT_EQ(utf8.patientName, L"Wang^XiaoDong=\u738B^\u5C0F");
}

TEST(StudyInfo, UnknownCharsetFallsBackToBytes) {
    const StudyInfo info =
        Read({{DCM_SpecificCharacterSet, "NO_SUCH_SET"}, {DCM_PatientName, "A\xE9"}});
    EXPECT_EQ(info.patientName, L"A\u00E9");
}

TEST(StudyInfo, LongTextsAreCut) {
    const std::string longText(300, 'x');
    EXPECT_EQ(Read({{DCM_SeriesDescription, longText}}).seriesDescription.size(), kMaxTextLength);
    EXPECT_EQ(ToWideString(OFString(longText.c_str())).size(), kMaxTextLength);
    EXPECT_EQ(ToWideString(OFString()), L"");
}

TEST(StudyInfo, ReadsOrientationWhereTheFileHoldsAllOfIt) {
    const StudyInfo full = Read(
        {{DCM_ImageOrientationPatient, "1\\0\\0\\0\\0.8\\-0.6"}, {DCM_PatientOrientation, "L\\F"}});
    EXPECT_EQ(full.imageOrientation, (std::array<double, 6>{1, 0, 0, 0, 0.8, -0.6}));
    EXPECT_EQ(full.rowDirection, L"L");
    EXPECT_EQ(full.columnDirection, L"F");
    const StudyInfo partial =
        Read({{DCM_ImageOrientationPatient, "1\\0\\0\\0\\1"}, {DCM_PatientOrientation, "A"}});
    EXPECT_FALSE(partial.imageOrientation) << "five of six values";
    EXPECT_EQ(partial.rowDirection, L"");
    EXPECT_EQ(partial.columnDirection, L"");
    EXPECT_FALSE(Read({}).imageOrientation);
}

// The Japanese ISO 2022 sets, decoded through iconv where the toolkit refuses them; what no set
// holds falls back to one code unit a byte.
TEST(StudyInfo, JapaneseIso2022SetsDecode) {
    const struct {
        const char* desc;
        const char* sets;
        const char* name;
        const wchar_t* expected;
    } cases[] = {
        {"JIS X 0208", "\\ISO 2022 IR 87", "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B",
         L"Yamada^Tarou=山田^太郎"},
        {"JIS X 0201 katakana in G1, Roman in G0", "ISO 2022 IR 13\\ISO 2022 IR 87",
         "\xd4\xcf\xc0\xde^\xc0\xdb\xb3~", L"ﾔﾏﾀﾞ^ﾀﾛｳ\u203E"},
        {"JIS X 0212", "\\ISO 2022 IR 159", "\x1b$(D0!\x1b(B^X", L"丂^X"},
        {"a component delimiter returns to the default set", "\\ISO 2022 IR 87", "\x1b(J~^~",
         L"\u203E^~"},
        {"an escape of no Japanese set", "\\ISO 2022 IR 87", "\x1b$)Cab", L"\x1b$)Cab"},
        {"katakana bytes without ISO 2022 IR 13", "\\ISO 2022 IR 87", "\xb1", L"\u00B1"},
        {"JIS X 0208 cut in half", "\\ISO 2022 IR 87", "\x1b$B;", L"\x1b$B;"},
    };
    for (const auto& c : cases) {
        const StudyInfo info =
            Read({{DCM_SpecificCharacterSet, c.sets}, {DCM_PatientName, c.name}});
        EXPECT_EQ(info.patientName, c.expected) << c.desc;
    }
}

// A value longer than anything shown is read only as far as it can be shown: its first 259
// characters come out as from the whole value, also where the part read ends within a character
// or an escape sequence.
TEST(StudyInfo, LongValuesShowTheirFirstCharacters) {
    std::string japanese, utf8, latin;
    std::wstring japaneseShown, utf8Shown, latinShown;
    for (int i = 0; i < 3000; ++i) {
        japanese += "\x1b$B0!\x1b(Ba"; // switches sets twice a character pair
        japaneseShown += L"亜a";
        utf8 += "\xe4\xba\x9c"; // three bytes a character
        utf8Shown += L"亜";
        latin += "\xe9";
        latinShown += L"\u00e9";
    }
    const struct {
        const char* desc;
        const char* sets;
        std::string name;
        std::wstring expected;
    } cases[] = {
        {"ISO 2022 switching sets", "\\ISO 2022 IR 87", japanese, japaneseShown},
        {"UTF-8, cut within a character", "ISO_IR 192", utf8, utf8Shown},
        {"Latin-1", "ISO_IR 100", latin, latinShown},
        {"backslash within the part read ends the first value", "ISO_IR 100", "A\\" + latin, L"A"},
    };
    for (const auto& c : cases) {
        const StudyInfo info =
            Read({{DCM_SpecificCharacterSet, c.sets}, {DCM_PatientName, c.name}});
        EXPECT_EQ(info.patientName, c.expected.substr(0, kMaxTextLength)) << c.desc;
    }
}
