// tavimo-render: loads a DICOM file exactly as the viewer does and prints or writes what it got.
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"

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
    "usage: tavimo-render [--info] [--raw OUT] FILE\n"
    "Loads the first frame of a DICOM FILE the way the Tavimo viewer does.\n"
    "  --info      print the header values and the image size, one per line (UTF-8)\n"
    "  --raw OUT   write the samples (modality value + 1024), row-major, 16-bit little endian\n"
    "  --help      show this text\n"
    "Exit status: 0 image loaded, 1 file not loaded, 2 file read but no image,\n"
    "64 usage error. Toolkit messages and message-box texts go to standard error.\n";

struct Options {
    bool info = false;
    std::string rawPath;
    std::string file;
};

std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& reason) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--info") {
            options.info = true;
        } else if (arg == "--raw") {
            if (++i == args.size()) {
                reason = "--raw needs an output file";
                return std::nullopt;
            }
            options.rawPath = args[i];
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
    return options;
}

// The shortest text that reads back as the same number.
std::string ShortestText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void PrintInfo(const StudyInfo& info, const Zentrel::CGrayImage<unsigned short>& image) {
    using platform::ToUtf8;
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
              << "size: " << image.m_nWidth << 'x' << image.m_nHeight << '\n'
              << "inverted: " << (image.m_bInverted ? 1 : 0) << std::endl;
}

bool WriteRaw(const std::string& path, const Zentrel::CGrayImage<unsigned short>& image) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> bytes;
    bytes.reserve(image.size() * 2);
    for (unsigned short sample : image) {
        bytes.push_back(static_cast<char>(sample & 0xFF));
        bytes.push_back(static_cast<char>(sample >> 8));
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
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

    StudyInfo info;
    Zentrel::CGrayImage<unsigned short> image;
    if (!LoadDicomImage(info, platform::FromUtf8(options->file), image)) {
        std::cerr << "tavimo-render: " << options->file << " was not loaded" << std::endl;
        return kExitLoadFailed;
    }
    if (options->info)
        PrintInfo(info, image);
    if (image.empty()) {
        std::cerr << "tavimo-render: " << options->file << " holds no image that can be shown"
                  << std::endl;
        return kExitNotFilled;
    }
    if (!options->rawPath.empty() && !WriteRaw(options->rawPath, image)) {
        std::cerr << "tavimo-render: cannot write " << options->rawPath << std::endl;
        return kExitLoadFailed;
    }
    return kExitLoaded;
}
