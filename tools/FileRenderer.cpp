/*
 * Takes one named input through loading, reporting and writing, and turns the first failure into
 * the file's exit status. RenderFile drives it: LoadPath gives a path the loader can open, one
 * frame is decoded, its record goes out, and WriteFrame makes that frame's outputs before the next
 * frame is loaded. The memory file for standard input and the count of printed records live in the
 * object, so they last from one frame or file to the next.
 */
#include "tools/FileRenderer.h"

#include "imaging/DicomLoader.h"
#include "platform/OutputFile.h"
#include "platform/StandardInput.h"
#include "platform/TextEncoding.h"
#include "tools/InfoRecord.h"
#include "tools/OutputPattern.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace {

using Image = Zentrel::CGrayImage<unsigned short>;

// The most standard input may hold: more than any single DICOM file a pipeline passes on, and
// little enough to hold in memory.
constexpr size_t kMaxStandardInput = size_t{1} << 30;

// How file is named in reports: standard input by that name.
std::string ShownName(const std::string& file) {
    return file == kStandardInput ? "standard input" : file;
}

// memcpy reads the value's bytes without breaking aliasing rules; 258 as an unsigned short is
// appended as the bytes 02 01.
template <typename Value> void AppendLittleEndian(std::string& bytes, Value value) {
    char word[sizeof(Value)];
    std::memcpy(word, &value, sizeof(Value));
    bytes.append(word, sizeof(Value)); // the build targets little-endian machines only
}

// The gray image's samples, or with --raw-type the modality values themselves.
std::string RawBytes(const Image& image, RawType type, const ExactValues* exact) {
    std::string bytes;
    bytes.reserve(image.size() * (type == RawType::Float32 ? 4 : 2));
    for (size_t i = 0; i < image.size(); ++i) {
        // The modality value that the stored sample stands for, used below only where the frame
        // has no exact values: with an offset of 1024, sample 1000 is -24.
        const int value = image[i] - kModalityOffset;
        // Values are clamped before each cast to an integer, because converting an out-of-range
        // double is undefined. With an offset of 1024, an exact value of -1100.4 rounds to -1100,
        // becomes -76 and is written as 0.
        if (type == RawType::Samples)
            // A spread frame's samples are not value + 1024: written as they would be.
            AppendLittleEndian(bytes,
                               exact && !exact->scale.IsIdentity()
                                   ? static_cast<unsigned short>(std::clamp<double>(
                                         std::round(exact->At(i)) + kModalityOffset, 0, kMaxSample))
                                   : image[i]);
        else if (type == RawType::Int16)
            AppendLittleEndian(bytes,
                               static_cast<int16_t>(std::clamp<double>(
                                   exact ? std::round(exact->At(i)) : value, -32768, 32767)));
        else
            AppendLittleEndian(bytes, static_cast<float>(exact ? exact->At(i) : value));
    }
    return bytes;
}

// A colour image's pixels, row-major, 8-bit red, green, blue each.
std::string RawBytes(const Zentrel::CColourImage& image) {
    using Zentrel::CColourImage;
    std::string bytes;
    bytes.reserve(image.size() * 3);
    for (uint32_t pixel : image) {
        bytes.push_back(static_cast<char>(CColourImage::Red(pixel)));
        bytes.push_back(static_cast<char>(CColourImage::Green(pixel)));
        bytes.push_back(static_cast<char>(CColourImage::Blue(pixel)));
    }
    return bytes;
}

// The one line on standard error for a file that failed: "tavimo-render: FILE: reason".
void ReportFailure(const std::string& file, const std::string& reason) {
    std::cerr << "tavimo-render: " << ShownName(file) << ": " << reason << std::endl;
}

// Writes bytes to output; on failure reports why and gives false.
bool Write(const std::string& output, std::string_view bytes) {
    // WriteOutput reports success as an empty reason.
    const std::string reason = platform::WriteOutput(output, bytes);
    if (reason.empty())
        return true;
    std::cerr << "tavimo-render: cannot write "
              << (output == kStandardOutput ? "standard output" : output) << ": " << reason
              << std::endl;
    return false;
}

// A file not shown gives its one line on standard error: the reason in words, with the
// toolkit's own text after it where the toolkit gave one.
void ReportLoad(const std::string& file, const LoadResult& result) {
    if (result.Shown())
        return;
    ReportFailure(file, result.condition.empty() ? result.reason
                                                 : result.reason + " (" + result.condition + ")");
}

} // namespace

// Neither argument is copied or owned: the options and the picture maker must outlive the
// renderer.
CFileRenderer::CFileRenderer(const RenderOptions& options, CPictureMaker* pictures)
    : m_options(options), m_pictures(pictures) {}

CFileRenderer::~CFileRenderer() = default;

std::optional<std::wstring> CFileRenderer::LoadPath(const std::string& file) {
    if (file != kStandardInput)
        return platform::FromUtf8KeepingBytes(file);
    // Standard input is read whole, up to kMaxStandardInput, and kept in a member, because
    // RenderFile goes on loading frames from the returned path after this method has ended.
    std::string reason;
    const std::optional<std::string> bytes = platform::ReadStandardInput(kMaxStandardInput, reason);
    if (bytes)
        m_standardInput = platform::MemoryFile::Create(*bytes, "standard-input");
    if (!m_standardInput) {
        // bytes tells the two failures apart: with bytes in hand it was the memory file that
        // failed, and errno says why; without them the read failed and left its own reason.
        ReportFailure(file, bytes ? std::string("cannot be held in memory: ") + std::strerror(errno)
                                  : reason);
        return std::nullopt;
    }
    return platform::FromUtf8KeepingBytes(m_standardInput->Path());
}

int CFileRenderer::RenderFile(const std::string& source, int index, const std::string& shown) {
    const std::optional<std::wstring> path = LoadPath(source);
    if (!path)
        return kExitLoadFailed;
    // From here on the shown name stands in reports, records and output patterns, while loading
    // goes on by path.
    const std::string& file = shown.empty() ? source : shown;
    LoadResult result = LoadDicomFrame(*path, m_options.frame);
    ReportLoad(file, result);
    if (!result.Decoded())
        return kExitLoadFailed;
    // The record is printed once per file, from the first frame loaded, and also for a frame that
    // was decoded but cannot be shown. Text records are parted by a blank line: m_records is 0 for
    // the first, which gets none, and 1 for the second, which does.
    if (m_options.info && !Write(kStandardOutput, (m_records++ && !m_options.json ? "\n" : "") +
                                                      (m_options.json ? JsonRecord(file, result)
                                                                      : TextRecord(file, result))))
        return kExitCantCreate;
    if (!result.Shown())
        return kExitNotFilled;
    int status = WriteFrame(file, index, m_options.frame, result);
    // Frame numbers are 0-based and one frame is already written, so with options.frame at 0 a
    // file of 3 frames goes on with frames 1 and 2. The first status other than kExitLoaded ends
    // the loop and is returned.
    for (int frame = 1;
         m_options.allFrames && status == kExitLoaded && frame < result.info.frameCount; ++frame) {
        // The previous image is moved into the call, so result.image must not be read until the
        // assignment has filled result again.
        result = LoadDicomFrame(*path, frame, std::move(result.image));
        ReportLoad(file, result);
        // Outputs of earlier frames stay written when a later frame fails.
        if (!result.Shown())
            return result.Decoded() ? kExitNotFilled : kExitLoadFailed;
        status = WriteFrame(file, index, frame, result);
    }
    return status;
}

int CFileRenderer::WriteFrame(const std::string& file, int index, int frame,
                              const LoadResult& result) {
    // Where colour is null, gray is dereferenced below, so callers must pass a result that holds
    // an image; RenderFile checks Shown() first.
    const Zentrel::CColourImage* colour = result.image.AsColour();
    const Image* gray = result.image.AsGray();
    // m_pictures may be null, so it is used only behind the tests for regions and for a picture
    // pattern.
    if (!m_options.regions.empty() && !Write(kStandardOutput, m_pictures->RegionText(result)))
        return kExitCantCreate;
    if (!m_options.rawPattern.empty() &&
        !Write(ExpandPattern(m_options.rawPattern, file, index, frame + 1),
               colour ? RawBytes(*colour)
                      : RawBytes(*gray, m_options.rawType, result.info.exactValues.get())))
        return kExitCantCreate;
    if (m_options.pngPattern.empty())
        return kExitLoaded;
    // There are three outcomes: nothing drawn counts as a file not filled, drawn without bytes is
    // an encoding failure and counts as an output not created, and bytes go on to Write. An
    // undrawn picture with no reason is reported as lack of memory.
    const CPictureMaker::Encoded picture = m_pictures->Picture(result);
    if (!picture.drawn) {
        ReportFailure(file, picture.reason.empty()
                                ? "needs more memory than is available for its picture"
                                : picture.reason);
        return kExitNotFilled;
    }
    const std::string output = ExpandPattern(m_options.pngPattern, file, index, frame + 1);
    if (!picture.bytes) {
        std::cerr << "tavimo-render: cannot write "
                  << (output == kStandardOutput ? "standard output" : output) << ": "
                  << picture.reason << std::endl;
        return kExitCantCreate;
    }
    return Write(output, *picture.bytes) ? kExitLoaded : kExitCantCreate;
}
