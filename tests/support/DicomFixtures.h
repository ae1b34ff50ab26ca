#pragma once

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// What a test image holds. Stored values are given per sample, all frames one after another.
struct ImageSpec {
    int rows = 4;
    int columns = 4;
    int frames = 1;
    int bitsAllocated = 16;
    int bitsStored = 16;
    int pixelRepresentation = 0;
    int samplesPerPixel = 1;
    int planarConfiguration = 0; // for more than one sample per pixel: 1 stores plane by plane
    std::string photometric = "MONOCHROME2";
    std::string rescaleSlope;     // empty: attribute absent
    std::string rescaleIntercept; // empty: attribute absent
    std::vector<int32_t> values;  // empty: no Pixel Data element
    std::vector<std::pair<DcmTagKey, std::string>> attributes;
    // Attributes of 16-bit values (descriptors, palette tables), put after the others.
    std::vector<std::pair<DcmTagKey, std::vector<Uint16>>> words;
    std::function<void(DcmDataset&)> edit; // applied to the dataset last, before encoding
};

// A CT slice with 12 bits stored and intercept -1024, values as given.
ImageSpec Ct12Bit(int rows, int columns, std::vector<int32_t> values);

// Values 0, 1, 2, ... wrapped into the stored range of spec, one per sample of every frame.
std::vector<int32_t> Ramp(const ImageSpec& spec, int step = 1);

std::unique_ptr<DcmFileFormat> MakeFile(const ImageSpec& spec);

// Writes spec to path, encoded in xfer with the toolkit's encoders (lossless settings for the
// lossless syntaxes, the default quality for lossy JPEG), or with OpenJPEG's for the JPEG 2000
// syntaxes, which the toolkit cannot encode (reversible for the lossless one, irreversible at
// the highest quality for the other).
void WriteFile(const ImageSpec& spec, const std::filesystem::path& path,
               E_TransferSyntax xfer = EXS_LittleEndianExplicit);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The folder of public sample files, which tests read in place (TAVIMO_SAMPLES_DIR).
std::filesystem::path SamplesDir();
// Whether that folder is there, and the message a test that needs it skips with when it is not.
bool SamplesPresent();
std::string SamplesMissing();

// Writes to path the encapsulated single-frame file single with its one fragment repeated as one
// fragment per frame, frames in all, behind an empty offset table, in the single file's syntax.
void WriteRepeatedFrames(const std::filesystem::path& single, const std::filesystem::path& path,
                         int frames);

} // namespace fixtures

// Skips the running test, naming the folder, when the sample files are not there.
#define SKIP_WITHOUT_SAMPLES()                                                                     \
    do {                                                                                           \
        if (!fixtures::SamplesPresent())                                                           \
            GTEST_SKIP() << fixtures::SamplesMissing();                                            \
    } while (false)
