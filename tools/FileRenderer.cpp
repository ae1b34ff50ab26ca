#include "tools/FileRenderer.h"

#include "display/DefaultWindow.h"
#include "display/WindowPresets.h"
#include "imaging/DicomLoader.h"
#include "platform/OutputFile.h"
#include "platform/TextEncoding.h"
#include "tools/OutputPattern.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <charconv>
#include <iostream>
#include <sstream>

namespace {

using Image = Zentrel::CGrayImage<unsigned short>;

// The shortest text that reads back as the same number.
std::string ShortestText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The file's first linear stored window, as the file gives it (Window Center 40000 is 40000),
// or 0 and 0 where it stores none.
std::pair<std::string, std::string> FirstWindowText(const StudyInfo& info) {
    for (const StoredWindow& window : info.storedWindows)
        if (!window.lut)
            return {ShortestText(window.center), ShortestText(window.width)};
    return {"0", "0"};
}

std::string InfoText(const std::string& file, const LoadResult& result) {
    using platform::ToUtf8;
    const StudyInfo& info = result.info;
    const Image* gray = result.image.AsGray();
    std::ostringstream text;
    const auto [center, width] = FirstWindowText(info);
    text << "file: " << file << '\n'
         << "windowCenter: " << center << '\n'
         << "windowWidth: " << width << '\n'
         << "pixelSpacing: " << ShortestText(info.pixelSpacing) << '\n'
         << "patientName: " << ToUtf8(info.patientName) << '\n'
         << "patientId: " << ToUtf8(info.patientId) << '\n'
         << "patientBirthDate: " << ToUtf8(info.patientBirthDate) << '\n'
         << "patientSex: " << ToUtf8(info.patientSex) << '\n'
         << "studyDate: " << ToUtf8(info.studyDate) << '\n'
         << "acquisitionTime: " << ToUtf8(info.acquisitionTime) << '\n'
         << "seriesDescription: " << ToUtf8(info.seriesDescription) << '\n'
         << "transferSyntax: " << info.transferSyntax << '\n'
         << "size: " << result.image.Width() << 'x' << result.image.Height() << '\n'
         << "inverted: " << (gray && gray->m_bInverted ? 1 : 0) << '\n'
         << "colour: " << (result.image.IsColour() ? 1 : 0) << '\n'
         << "photometric: " << result.photometric << '\n'
         << "frames: " << info.frameCount << '\n';
    return text.str();
}

std::string RawBytes(const Image& image) {
    std::string bytes;
    bytes.reserve(image.size() * 2);
    for (unsigned short sample : image) {
        bytes.push_back(static_cast<char>(sample & 0xFF));
        bytes.push_back(static_cast<char>(sample >> 8));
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

// The window that --png draws with: the preset's, the "Default" one (the file's first stored
// window or table, or the one spanning the image's values), or the one given.
ViewSettings PictureView(const RenderOptions& options, const StudyInfo& info,
                         const CLoadedImage& image) {
    ViewSettings view = options.view;
    if (options.preset == "default") {
        if (const std::optional<Window> window =
                DefaultWindow(info, image.AsGray() ? *image.AsGray() : Image())) {
            view.level = window->level;
            view.width = window->width;
            view.lut = window->lut;
        }
    }
    for (const WindowPreset& preset : kWindowPresets) {
        if (preset.name == options.preset) {
            view.level = preset.level;
            view.width = preset.width;
        }
    }
    return view;
}

// The picture as PNG. A gray picture (every picture of a gray image) is written with one 8-bit
// channel: the same pixels, a third of the data to compress, which is most of a picture's cost.
std::string PngBytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.allGray())
        picture.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "PNG");
    else
        picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The one line on standard error for a file that failed: "tavimo-render: FILE: reason".
void ReportFailure(const std::string& file, const std::string& reason) {
    std::cerr << "tavimo-render: " << file << ": " << reason << std::endl;
}

// Writes bytes to output; on failure reports why and gives false.
bool Write(const std::string& output, std::string_view bytes) {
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

CFileRenderer::CFileRenderer(const RenderOptions& options) : m_options(options) {}

CFileRenderer::~CFileRenderer() = default;

template <typename AnyImage>
QImage CFileRenderer::Picture(const AnyImage& image, const ViewSettings& view,
                              const StudyInfo& info) {
    if (!m_composer)
        m_composer = std::make_unique<CViewportComposer>(QGuiApplication::font());
    CDIBSectionLite surface;
    surface.Create24Bit(image.m_nWidth, image.m_nHeight);
    return m_composer->Compose(image, surface, view, info);
}

int CFileRenderer::RenderFile(const std::string& path, int index, const std::string& shown) {
    const LoadResult result = LoadDicomFrame(platform::FromUtf8KeepingBytes(path), m_options.frame);
    const std::string& file = shown.empty() ? path : shown;
    ReportLoad(file, result);
    if (!result.Decoded())
        return kExitLoadFailed;
    if (m_options.info && !Write(kStandardOutput, InfoText(file, result)))
        return kExitCantCreate;
    if (!result.Shown())
        return kExitNotFilled;
    const Zentrel::CColourImage* colour = result.image.AsColour();
    const Image* gray = result.image.AsGray();
    if (!m_options.rawPattern.empty() && !Write(ExpandPattern(m_options.rawPattern, file, index),
                                                colour ? RawBytes(*colour) : RawBytes(*gray)))
        return kExitCantCreate;
    if (!m_options.pngPattern.empty()) {
        const ViewSettings view = PictureView(m_options, result.info, result.image);
        const QImage picture =
            colour ? Picture(*colour, view, result.info) : Picture(*gray, view, result.info);
        if (!Write(ExpandPattern(m_options.pngPattern, file, index), PngBytes(picture)))
            return kExitCantCreate;
    }
    return kExitLoaded;
}
