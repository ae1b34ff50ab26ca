// Loads every public sample file and checks the outcome that its catalog entry implies.
#include "imaging/DicomLoader.h"
#include "imaging/PlainGrayFrame.h"
#include "platform/TextEncoding.h"
#include "tests/support/ColourReference.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/LoadInto.h"
#include "tests/support/ShownValues.h"
#include "tests/support/ToolkitConsole.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using Row = std::map<std::string, std::string>;

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

std::vector<Row> ReadCatalog() {
    std::ifstream in(fixtures::SamplesDir() / "catalog.tsv");
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = SplitTabs(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = SplitTabs(line);
        Row row;
        for (size_t i = 0; i < header.size(); ++i)
            row[header[i]] = i < fields.size() ? fields[i] : "";
        rows.push_back(row);
    }
    return rows;
}

const std::set<std::string> kHtj2kSyntaxes = {"1.2.840.10008.1.2.4.201", "1.2.840.10008.1.2.4.202",
                                              "1.2.840.10008.1.2.4.203"};

bool IsMonochrome(const Row& row) {
    return row.at("photometric").starts_with("MONOCHROME");
}

bool IsColour(const Row& row) {
    const std::string& p = row.at("photometric");
    return p == "RGB" || p.starts_with("YBR") || p == "PALETTE COLOR";
}

double Number(const std::string& text, double fallback) {
    return text.empty() ? fallback : std::stod(text);
}

// The sample range that the stored range maps to under the file's rescale.
std::pair<double, double> ValueRange(const Row& row) {
    const int bits = std::stoi(row.at("bits_stored"));
    const bool isSigned = row.at("pixel_representation") == "1";
    const double low = isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
    const double high = isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
    double slope = Number(row.at("rescale_slope"), 1.0);
    double intercept = Number(row.at("rescale_intercept"), 0.0);
    // Enhanced files keep their rescale in the functional groups, which the notes quote.
    const std::string& notes = row.at("notes");
    if (const auto at = notes.find("RescaleIntercept="); at != std::string::npos) {
        slope = std::stod(notes.substr(notes.find("RescaleSlope=") + 13));
        intercept = std::stod(notes.substr(at + 17));
    }
    const double a = low * slope + intercept;
    const double b = high * slope + intercept;
    return {std::floor(std::min(a, b)), std::ceil(std::max(a, b))};
}

struct Outcome {
    bool result = false; // as the yes-or-no adapter says
    LoadResult load;
    StudyInfo info;
    Zentrel::CGrayImage<unsigned short> image;
    Zentrel::CColourImage colour;
    std::vector<std::string> lines; // on standard error
    bool refused = false;           // the toolkit refused the image: the message box
};

Outcome Load(const std::string& name) {
    fixtures::CapturedConsole quiet;
    Outcome outcome;
    const auto path = fixtures::SamplesDir() / name;
    outcome.load = fixtures::LoadInto(outcome.info, platform::FromUtf8(path.string()),
                                      outcome.image, outcome.colour);
    outcome.result = outcome.load.Decoded();
    std::istringstream lines(ToolkitLines(outcome.load, path.string()));
    for (std::string line; std::getline(lines, line);)
        outcome.lines.push_back(line);
    outcome.refused = outcome.load.ImageRefused();
    return outcome;
}

// The modality values of the toolkit's own image of one frame, or nothing where it gives none.
std::optional<std::vector<double>> ToolkitModalityValues(const std::string& path, int frame) {
    DicomImage image(path.c_str(), CIF_UsePartialAccessToPixelData, frame, 1);
    const DiPixel* inter = image.getStatus() == EIS_Normal ? image.getInterData() : nullptr;
    if (!inter)
        return std::nullopt;
    auto values = [&](const auto* data) {
        return std::vector<double>(data, data + inter->getCount());
    };
    switch (inter->getRepresentation()) {
    case EPR_Uint8:
        return values(static_cast<const Uint8*>(inter->getData()));
    case EPR_Sint8:
        return values(static_cast<const Sint8*>(inter->getData()));
    case EPR_Uint16:
        return values(static_cast<const Uint16*>(inter->getData()));
    case EPR_Sint16:
        return values(static_cast<const Sint16*>(inter->getData()));
    case EPR_Uint32:
        return values(static_cast<const Uint32*>(inter->getData()));
    case EPR_Sint32:
        return values(static_cast<const Sint32*>(inter->getData()));
    }
    return std::nullopt;
}

// Whether the file's frames are uncompressed little-endian gray frames with a plain modality
// transform: the frames the loader reads without the toolkit's image.
bool IsPlainUncompressed(const std::filesystem::path& path) {
    DcmFileFormat file;
    if (file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 4096).bad())
        return false;
    const DcmXfer xfer(file.getDataset()->getOriginalXfer());
    return !xfer.isEncapsulated() && xfer.getByteOrder() == EBO_LittleEndian &&
           PlainGrayFrame::For(*file.getDataset());
}

} // namespace

// Uncompressed gray frames whose modality transform is plain are read without the toolkit's image:
// the first and the last frame of every such sample show the values the toolkit's image gives.
TEST(Samples, UncompressedFramesShowTheToolkitsModalityValues) {
    SKIP_WITHOUT_SAMPLES();
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures::SamplesDir())) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || !IsPlainUncompressed(path))
            continue;
        const int frames = LoadDicomFrame(platform::FromUtf8(path.string())).info.frameCount;
        for (const int frame : {0, std::max(frames - 1, 0)}) {
            SCOPED_TRACE(path.filename().string() + " frame " + std::to_string(frame));
            const LoadResult result = LoadDicomFrame(platform::FromUtf8(path.string()), frame);
            const std::optional<std::vector<double>> toolkit =
                ToolkitModalityValues(path.string(), frame);
            if (result.status != LoadStatus::LoadedGray || !toolkit)
                continue;
            const std::vector<double> shown =
                fixtures::ValuesStoodFor(*result.image.AsGray(), result.info).exact;
            EXPECT_EQ(shown, *toolkit);
            ++compared;
        }
    }
    EXPECT_GE(compared, 10);
}

TEST(Samples, EveryFileEndsAsItsCatalogEntrySays) {
    SKIP_WITHOUT_SAMPLES();
    const std::vector<Row> catalog = ReadCatalog();
    ASSERT_GT(catalog.size(), 40u) << "sample catalog too short in " << fixtures::SamplesDir();
    int loaded = 0;
    int colour = 0;
    for (const Row& row : catalog) {
        const std::string& name = row.at("file");
        SCOPED_TRACE(name);
        const Outcome outcome = Load(name); // nothing may crash, whatever the file
        const std::string& pixels = row.at("has_pixel_data");
        const std::string& notes = row.at("notes");
        if (pixels.starts_with("truncated") || notes.find("cut short") != std::string::npos) {
            EXPECT_FALSE(outcome.result);
            ASSERT_FALSE(outcome.lines.empty());
            EXPECT_NE(outcome.lines.back().find(": reading file: "), std::string::npos);
        } else if (notes.find("codestream damaged") != std::string::npos) {
            EXPECT_FALSE(outcome.result);
            ASSERT_FALSE(outcome.lines.empty());
            EXPECT_TRUE(outcome.lines.back().starts_with("Error: JPEG 2000 codestream damaged: "));
            EXPECT_NE(outcome.lines.back().find(": decompressing file: "), std::string::npos);
        } else if (pixels == "yes" && IsColour(row)) {
            ASSERT_EQ(outcome.load.status, LoadStatus::LoadedColour);
            EXPECT_FALSE(outcome.refused);
            EXPECT_TRUE(outcome.image.empty());
            EXPECT_EQ(outcome.load.photometric, row.at("photometric"));
            EXPECT_EQ(outcome.colour.m_nWidth, std::stoi(row.at("columns")));
            EXPECT_EQ(outcome.colour.m_nHeight, std::stoi(row.at("rows")));
            // The colours the decoded values stand for; the toolkit's 8-bit YBR conversion
            // truncates where the equations round. The toolkit cannot decode HTJ2K for the
            // reference: htj2k_test checks those colours against OpenJPH's decoding.
            if (!kHtj2kSyntaxes.contains(row.at("transfer_syntax_uid"))) {
                EXPECT_TRUE(
                    fixtures::NearRgb(fixtures::Pixels(outcome.colour),
                                      fixtures::DecodedReferenceRgb(fixtures::SamplesDir() / name),
                                      row.at("photometric").starts_with("YBR") ? 2 : 0));
            }
            ++colour;
        } else if (pixels == "yes" && IsMonochrome(row)) {
            ASSERT_EQ(outcome.load.status, LoadStatus::LoadedGray);
            EXPECT_FALSE(outcome.refused);
            EXPECT_EQ(outcome.image.m_nWidth, std::stoi(row.at("columns")));
            EXPECT_EQ(outcome.image.m_nHeight, std::stoi(row.at("rows")));
            EXPECT_EQ(outcome.image.m_bInverted, row.at("photometric") == "MONOCHROME1");
            // A Modality LUT maps to a range of its own; rescaled files must stay in theirs.
            if (notes.find("Modality LUT Sequence instead of rescale") == std::string::npos) {
                const auto [low, high] = ValueRange(row);
                const std::vector<double> values =
                    fixtures::ValuesStoodFor(outcome.image, outcome.info).exact;
                const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
                EXPECT_GE(*lowest, low);
                EXPECT_LE(*highest, high);
            }
            ++loaded;
        }
    }
    EXPECT_GE(loaded, 30);
    EXPECT_GE(colour, 13);
}

TEST(Samples, HeaderTextsUseTheDeclaredCharacterSet) {
    SKIP_WITHOUT_SAMPLES();
    const struct {
        const char* file;
        const wchar_t* name;
    } cases[] = {{"chrFren.dcm", L"Buc^J\u00E9r\u00F4me"},
                 {"chrX1.dcm", L"Wang^XiaoDong=\u738B^\u5C0F\u6771="},
                 {"chrGB2312.dcm", L"Zhang^XiaoDong=\u5F20^\u5C0F\u4E1C="},
                 // JIS X 0208, and JIS X 0201 katakana, which the toolkit cannot convert here.
                 {"chrH31.dcm", L"Yamada^Tarou=山田^太郎=やまだ^たろう"},
                 {"chrH32.dcm", L"ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"},
                 {"chrJapMulti.dcm", L"やまだ^たろう"}};
    for (const auto& c : cases)
        EXPECT_EQ(Load(c.file).info.patientName, c.name) << c.file;
}

TEST(Samples, CtValuesAreHounsfieldPlusOffset) {
    SKIP_WITHOUT_SAMPLES();
    // CT_small: 16-bit signed, intercept -1024; air sits near -1000 HU, so near sample 24.
    const Outcome ct = Load("CT_small.dcm");
    ASSERT_EQ(ct.image.size(), 128u * 128u);
    EXPECT_LT(*std::min_element(ct.image.begin(), ct.image.end()), 200);
    // The 12-bit CT with intercept -1024 keeps its values (the toolkit's own output would
    // double them at depth 13).
    const Outcome twelve = Load("GH342.dcm");
    ASSERT_FALSE(twelve.image.empty());
    EXPECT_LE(*std::max_element(twelve.image.begin(), twelve.image.end()), 4095);
}
