// tavimo-render: loads a DICOM file exactly as the viewer does and prints or writes what it got.
#include "display/DefaultWindow.h"
#include "display/ViewportComposer.h"
#include "display/WindowPresets.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"

#include <QGuiApplication>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitLoaded = 0;
constexpr int kExitLoadFailed = 1;
constexpr int kExitNotFilled = 2;
constexpr int kExitUsage = 64;

const char* const kUsage =
    "usage: tavimo-render [--info] [--frame N] [--raw OUT] [--png OUT [VIEW OPTIONS]] FILE\n"
    "Loads a frame of a DICOM FILE (the first unless --frame says) the way the Tavimo viewer\n"
    "does.\n"
    "  --info      print the header values, the image size, whether it is colour, the file's\n"
    "              photometric interpretation and the frame count, one per line (UTF-8)\n"
    "  --frame N   the frame to load, 1 for the first\n"
    "  --raw OUT   write the samples (modality value + 1024), row-major, 16-bit little endian;\n"
    "              for a colour image the pixels, row-major, 8-bit red, green, blue each\n"
    "  --png OUT   write the 512 x 512 viewport picture exactly as the viewer composes it\n"
    "View options (for --png):\n"
    "  --level L --width W   the window (default: level -700, width 1600, as the viewer starts);\n"
    "                        colour images show as stored, whatever the window\n"
    "  --preset NAME         lung, bone, soft, mixt, or default (the file's own window, or\n"
    "                        the one spanning the image's values where it stores none)\n"
    "  --zoom Z              zoom in tenths, 1..30 (default 10, that is 100 %)\n"
    "  --pan X,Y             viewport position of the image's top-left corner (default 0,0)\n"
    "  --help                show this text\n"
    "Exit status: 0 image loaded, 1 file not loaded, 2 file read but no image,\n"
    "64 usage error. Toolkit messages and message-box texts go to standard error.\n";

struct Options {
    bool info = false;
    int frame = 0; // 0-based
    std::string rawPath;
    std::string pngPath;
    std::string file;
    ViewSettings view;
    bool windowGiven = false;
    std::string preset;
};

// The whole of text as an int, or nothing.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Applies one option that takes a value. Returns an empty text, or the reason it is refused.
std::string ApplyValue(Options& options, const std::string& option, const std::string& value) {
    if (option == "--raw") {
        options.rawPath = value;
    } else if (option == "--png") {
        options.pngPath = value;
    } else if (option == "--level" || option == "--width") {
        const std::optional<int> number = ParseInt(value);
        if (!number)
            return option + " needs an integer, not '" + value + "'";
        (option == "--level" ? options.view.level : options.view.width) = *number;
        options.windowGiven = true;
    } else if (option == "--frame") {
        const std::optional<int> frame = ParseInt(value);
        if (!frame || *frame < 1)
            return "--frame needs a frame number from 1 on, not '" + value + "'";
        options.frame = *frame - 1;
    } else if (option == "--zoom") {
        const std::optional<int> zoom = ParseInt(value);
        if (!zoom || *zoom < 1 || *zoom > 30)
            return "--zoom needs an integer between 1 and 30, not '" + value + "'";
        options.view.zoom = *zoom;
    } else if (option == "--pan") {
        const size_t comma = value.find(',');
        const auto x = ParseInt(std::string_view(value).substr(0, comma));
        const auto y = comma == std::string::npos
                           ? std::nullopt
                           : ParseInt(std::string_view(value).substr(comma + 1));
        if (!x || !y)
            return "--pan needs X,Y in integers, not '" + value + "'";
        options.view.panX = *x;
        options.view.panY = *y;
    } else if (option == "--preset") {
        const bool known = value == "default" ||
                           std::any_of(kWindowPresets.begin(), kWindowPresets.end(),
                                       [&](const WindowPreset& p) { return p.name == value; });
        if (!known)
            return "--preset must be lung, bone, soft, mixt or default, not '" + value + "'";
        options.preset = value;
    }
    return {};
}

bool TakesValue(const std::string& option) {
    for (const char* name :
         {"--raw", "--png", "--frame", "--level", "--width", "--zoom", "--pan", "--preset"})
        if (option == name)
            return true;
    return false;
}

std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& reason) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--info") {
            options.info = true;
        } else if (TakesValue(arg)) {
            if (++i == args.size()) {
                reason = arg + " needs a value";
                return std::nullopt;
            }
            reason = ApplyValue(options, arg, args[i]);
            if (!reason.empty())
                return std::nullopt;
        } else if (arg.size() > 1 && arg[0] == '-') {
            reason = "unknown option " + arg;
            return std::nullopt;
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            reason = "only one FILE may be given";
            return std::nullopt;
        }
    }
    if (options.file.empty()) {
        reason = "no FILE given";
        return std::nullopt;
    }
    if (options.windowGiven && !options.preset.empty()) {
        reason = "--preset and --level/--width exclude each other";
        return std::nullopt;
    }
    return options;
}

// The shortest text that reads back as the same number.
std::string ShortestText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void PrintInfo(const StudyInfo& info, const LoadResult& result,
               const Zentrel::CGrayImage<unsigned short>& image,
               const Zentrel::CColourImage& colour) {
    using platform::ToUtf8;
    const bool isColour = result.status == LoadStatus::LoadedColour;
    std::cout << "windowCenter: " << info.windowCenter << '\n'
              << "windowWidth: " << info.windowWidth << '\n'
              << "pixelSpacing: " << ShortestText(info.pixelSpacing) << '\n'
              << "patientName: " << ToUtf8(info.patientName) << '\n'
              << "patientId: " << ToUtf8(info.patientId) << '\n'
              << "patientBirthDate: " << ToUtf8(info.patientBirthDate) << '\n'
              << "patientSex: " << ToUtf8(info.patientSex) << '\n'
              << "studyDate: " << ToUtf8(info.studyDate) << '\n'
              << "acquisitionTime: " << ToUtf8(info.acquisitionTime) << '\n'
              << "seriesDescription: " << ToUtf8(info.seriesDescription) << '\n'
              << "transferSyntax: " << info.transferSyntax << '\n'
              << "size: " << (isColour ? colour.m_nWidth : image.m_nWidth) << 'x'
              << (isColour ? colour.m_nHeight : image.m_nHeight) << '\n'
              << "inverted: " << (image.m_bInverted && !isColour ? 1 : 0) << '\n'
              << "colour: " << (isColour ? 1 : 0) << '\n'
              << "photometric: " << result.photometric << '\n'
              << "frames: " << info.frameCount << std::endl;
}

bool WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool WriteRaw(const std::string& path, const Zentrel::CGrayImage<unsigned short>& image) {
    std::vector<char> bytes;
    bytes.reserve(image.size() * 2);
    for (unsigned short sample : image) {
        bytes.push_back(static_cast<char>(sample & 0xFF));
        bytes.push_back(static_cast<char>(sample >> 8));
    }
    return WriteBytes(path, bytes);
}

bool WriteRaw(const std::string& path, const Zentrel::CColourImage& image) {
    using Zentrel::CColourImage;
    std::vector<char> bytes;
    bytes.reserve(image.size() * 3);
    for (uint32_t pixel : image) {
        bytes.push_back(static_cast<char>(CColourImage::Red(pixel)));
        bytes.push_back(static_cast<char>(CColourImage::Green(pixel)));
        bytes.push_back(static_cast<char>(CColourImage::Blue(pixel)));
    }
    return WriteBytes(path, bytes);
}

void ApplyPreset(Options& options, const StudyInfo& info,
                 const Zentrel::CGrayImage<unsigned short>& image) {
    if (options.preset == "default") {
        const Window window = DefaultWindow(info, image);
        options.view.level = window.level;
        options.view.width = window.width;
    }
    for (const WindowPreset& preset : kWindowPresets) {
        if (preset.name == options.preset) {
            options.view.level = preset.level;
            options.view.width = preset.width;
        }
    }
}

// Image: the gray or the colour image.
template <typename Image>
bool WritePng(const std::string& path, const Options& options, const StudyInfo& info,
              const Image& image) {
    CDIBSectionLite surface;
    surface.Create24Bit(image.m_nWidth, image.m_nHeight);
    CViewportComposer composer(QGuiApplication::font());
    return composer.Compose(image, surface, options.view, info)
        .save(QString::fromStdString(path), "PNG");
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return kExitLoaded;
        }
    }
    std::string reason;
    const std::optional<Options> options = ParseArguments(args, reason);
    if (!options) {
        std::cerr << "tavimo-render: " << reason << " (see --help)" << std::endl;
        return kExitUsage;
    }

    // Text needs fonts, which need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    StudyInfo info;
    Zentrel::CGrayImage<unsigned short> image;
    Zentrel::CColourImage colour;
    const LoadResult result = LoadDicomFrame(info, platform::FromUtf8KeepingBytes(options->file),
                                             image, colour, options->frame);
    if (!result.Decoded()) {
        std::cerr << "tavimo-render: " << options->file << " was not loaded" << std::endl;
        return kExitLoadFailed;
    }
    if (options->info)
        PrintInfo(info, result, image, colour);
    if (!result.Shown()) {
        std::cerr << "tavimo-render: " << options->file;
        if (options->frame >= result.frameCount)
            std::cerr << " has no frame " << options->frame + 1 << std::endl;
        else
            std::cerr << " holds no image that can be shown" << std::endl;
        return kExitNotFilled;
    }
    const bool isColour = result.status == LoadStatus::LoadedColour;
    if (!options->rawPath.empty() &&
        !(isColour ? WriteRaw(options->rawPath, colour) : WriteRaw(options->rawPath, image))) {
        std::cerr << "tavimo-render: cannot write " << options->rawPath << std::endl;
        return kExitLoadFailed;
    }
    if (!options->pngPath.empty()) {
        Options withWindow = *options;
        ApplyPreset(withWindow, info, image);
        if (!(isColour ? WritePng(options->pngPath, withWindow, info, colour)
                       : WritePng(options->pngPath, withWindow, info, image))) {
            std::cerr << "tavimo-render: cannot write " << options->pngPath << std::endl;
            return kExitLoadFailed;
        }
    }
    return kExitLoaded;
}
