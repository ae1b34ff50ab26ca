#include "tools/RenderOptions.h"

#include "display/WindowPresets.h"
#include "platform/ArgumentText.h"
#include "tools/OutputPattern.h"

#include <QCommandLineParser>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace {

const char* const kDescription =
    "Loads a frame of each DICOM FILE (the first unless --frame says) the way the Tavimo viewer\n"
    "does and prints or writes what it got. OUT is a path, '-' for standard output, or a pattern: "
    "%n is the\n"
    "FILE's name without its folder and extension, %i its place among the FILEs (1, 2, ...),\n"
    "%% a percent sign. Several FILEs need a pattern that names an output for each.\n"
    "Transfer syntaxes: implicit and explicit VR (little and big endian, deflated), JPEG\n"
    "baseline, extended and lossless, JPEG-LS, RLE, JPEG 2000, High-Throughput JPEG 2000,\n"
    "JPEG XL, Deflated Image Frame Compression, Encapsulated Uncompressed, MPEG-2, H.264/AVC\n"
    "and HEVC/H.265 video (8 bits); --info names each file's.";

const char* const kExitStatuses =
    "\nExit status: 0 every image loaded, 1 a file not loaded, 2 a file read but no image\n"
    "to show (the first such file decides), 64 usage error, 73 an output could not be\n"
    "written (the run stops there; an output is written whole or not at all) or would\n"
    "replace a FILE, another output or something that is not a regular file (nothing is\n"
    "written then). Each file that fails gives one line on standard error:\n"
    "tavimo-render: FILE: reason. With --series: 0 the series printed, 1 PATH is neither a\n"
    "folder nor a DICOMDIR.\n";

const char* const kVersion = "tavimo-render " TAVIMO_VERSION "\n";

// The largest side of a picture, a wide screen's: a picture costs 4 bytes a pixel, and its
// shown samples 2 more.
constexpr int kMaxRenderedSide = 4096;

// The whole of text as an int, or nothing.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Value(const QCommandLineParser& parser, const QString& name) {
    return platform::ArgumentBytes(parser.value(name));
}

// Reads the view options into options. Returns an empty text, or the reason they are refused.
std::string ReadView(const QCommandLineParser& parser, RenderOptions& options) {
    for (const char* name : {"level", "width"}) {
        if (!parser.isSet(name))
            continue;
        const std::optional<int> number = ParseInt(Value(parser, name));
        if (!number)
            return std::string("--") + name + " needs an integer, not '" + Value(parser, name) +
                   "'";
        (name == std::string("level") ? options.view.level : options.view.width) = *number;
    }
    if (parser.isSet("frame")) {
        const std::optional<int> frame = ParseInt(Value(parser, "frame"));
        if (!frame || *frame < 1)
            return "--frame needs a frame number from 1 on, not '" + Value(parser, "frame") + "'";
        options.frame = *frame - 1;
    }
    if (parser.isSet("zoom")) {
        const std::optional<int> zoom = ParseInt(Value(parser, "zoom"));
        if (!zoom || *zoom < kMinZoom || *zoom > kMaxZoom)
            return "--zoom needs an integer between " + std::to_string(kMinZoom) + " and " +
                   std::to_string(kMaxZoom) + ", not '" + Value(parser, "zoom") + "'";
        options.view.zoom = *zoom;
    }
    if (parser.isSet("viewport")) {
        const std::string size = Value(parser, "viewport");
        const size_t times = size.find('x');
        const auto width = ParseInt(size.substr(0, times));
        const auto height =
            times == std::string::npos ? std::nullopt : ParseInt(size.substr(times + 1));
        auto inRange = [](std::optional<int> side) {
            return side && *side >= 1 && *side <= kMaxRenderedSide;
        };
        if (!inRange(width) || !inRange(height))
            return "--viewport needs WxH, each from 1 to " + std::to_string(kMaxRenderedSide) +
                   ", not '" + size + "'";
        options.view.viewport = {*width, *height};
    }
    if (parser.isSet("pan")) {
        const std::string pan = Value(parser, "pan");
        const size_t comma = pan.find(',');
        const auto x = ParseInt(pan.substr(0, comma));
        const auto y = comma == std::string::npos ? std::nullopt : ParseInt(pan.substr(comma + 1));
        if (!x || !y)
            return "--pan needs X,Y in integers, not '" + pan + "'";
        options.view.panX = *x;
        options.view.panY = *y;
    }
    if (parser.isSet("preset")) {
        options.preset = Value(parser, "preset");
        const bool known =
            options.preset == "default" ||
            std::any_of(kWindowPresets.begin(), kWindowPresets.end(),
                        [&](const WindowPreset& p) { return p.name == options.preset; });
        if (!known)
            return "--preset must be lung, bone, soft, mixt or default, not '" + options.preset +
                   "'";
        if (parser.isSet("level") || parser.isSet("width"))
            return "--preset and --level/--width exclude each other";
    }
    return {};
}

// Checks the outputs against the FILEs. Returns an empty text, or the reason they are refused.
std::string CheckOutputs(const RenderOptions& options) {
    std::string reason;
    int toStandardOutput = options.info ? 1 : 0;
    // Each output with the option that writes it: none may be written twice, by one option or
    // by both (the second would replace the first).
    std::map<std::string, std::string> outputs;
    for (const auto& [name, pattern] :
         {std::pair{"--raw", &options.rawPattern}, std::pair{"--png", &options.pngPattern}}) {
        if (pattern->empty())
            continue;
        // Images written back to back on standard output could not be told apart.
        if (*pattern == kStandardOutput && options.files.size() > 1)
            return std::string(name) + " - writes one image: several FILEs need a pattern";
        if (*pattern == kStandardOutput) {
            ++toStandardOutput;
            continue;
        }
        if (!IsValidPattern(*pattern, reason))
            return std::string(name) + ": " + reason;
        if (options.files.size() > 1 && !VariesPerFile(*pattern))
            return std::string(name) + " needs %n or %i when several FILEs are given";
        for (size_t i = 0; i < options.files.size(); ++i) {
            const std::string output = ExpandPattern(*pattern, options.files[i], int(i) + 1);
            const auto [at, inserted] = outputs.emplace(output, name);
            if (!inserted && at->second == name)
                return std::string(name) + " would write " + output + " twice";
            if (!inserted)
                return at->second + " and " + name + " would both write " + output;
        }
    }
    if (toStandardOutput > 1)
        return "only one of --info, --raw - and --png - may write to standard output";
    return {};
}

// The parser's help text. Without an application object it cannot know the program's name and
// writes a placeholder, which is put right here.
std::string HelpText(const QCommandLineParser& parser) {
    return parser.helpText().replace("<executable_name>", "tavimo-render").toStdString();
}

} // namespace

ParsedCommandLine ParseRenderCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption help({"h", "help"}, "Show this text.");
    const QCommandLineOption version("version", "Show the program's version.");
    parser.addOptions({
        help,
        version,
        {"info",
         "Print the header values, the image size and the inversion, whether it is colour "
         "and the file's photometric interpretation, and the frame count, one per line, UTF-8."},
        {"frame", "The frame to load, 1 for the first (default 1).", "N"},
        {{"v", "verbose"}, "Print the DICOM toolkit's and Qt's warnings too, not only errors."},
        {"raw",
         "Write the samples (modality value + 1024), row-major, 16-bit little endian; for a "
         "colour image the pixels, row-major, 8-bit red, green, blue each.",
         "OUT"},
        {"png",
         "Write the viewport picture (512 x 512 unless --viewport says) exactly as the viewer "
         "composes it.",
         "OUT"},
        {"level",
         "Window level for --png (default -700; --preset default takes the file's own window "
         "as the viewer opens it); colour images show as stored, whatever the window.",
         "L"},
        {"width", "Window width for --png (default 1600).", "W"},
        {"preset",
         "Window for --png: lung, bone, soft, mixt, or default (the file's first stored "
         "window, else its VOI LUT, else the one spanning the image's values).",
         "NAME"},
        {"zoom", "Zoom for --png in tenths, 1..100 (default 10, that is 100 %).", "Z"},
        {"pan", "Viewport position of the image's top-left corner for --png (default 0,0).", "X,Y"},
        {"viewport", "Size of the viewport for --png, each side 1..4096 (default 512x512).", "WxH"},
        {"series",
         "Instead of loading FILEs, print the series of PATH (a folder or a DICOMDIR) as the "
         "viewer's file list groups them: one block per series (study and series UIDs, "
         "modality, number, description, image count, then its files in body order, one per "
         "line), then the files that are not images.",
         "PATH"},
        {"server-config",
         "Credentials for FILEs given as WADO-RS URLs (http or https, of a study, a series or "
         "an instance): a file of DICOMweb servers, one per line, as the viewer's servers "
         "file.",
         "FILE"},
    });
    parser.addPositionalArgument("FILE", "DICOM files to load, or WADO-RS URLs.", "FILE...");

    ParsedCommandLine result;
    auto refuse = [&](std::string reason) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.text = std::move(reason);
        return result;
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText().toStdString());
    if (parser.isSet(help)) {
        result.action = ParsedCommandLine::Action::Help;
        result.text = HelpText(parser) + kExitStatuses;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedCommandLine::Action::Version;
        result.text = kVersion;
        return result;
    }
    RenderOptions& options = result.options;
    options.info = parser.isSet("info");
    options.verbose = parser.isSet("verbose");
    options.rawPattern = Value(parser, "raw");
    options.pngPattern = Value(parser, "png");
    options.serverConfig = Value(parser, "server-config");
    for (const char* name : {"raw", "png"}) {
        if (parser.isSet(name) && Value(parser, name).empty())
            return refuse(std::string("--") + name + " needs OUT");
    }
    for (const QString& file : parser.positionalArguments())
        options.files.push_back(platform::ArgumentBytes(file));
    if (parser.isSet("series")) {
        options.seriesPath = Value(parser, "series");
        if (options.seriesPath.empty())
            return refuse("--series needs PATH");
        if (!options.files.empty() || options.info || parser.isSet("raw") || parser.isSet("png"))
            return refuse("--series takes no FILE, --info, --raw or --png");
        return result;
    }
    if (options.files.empty())
        return refuse("no FILE given");
    if (std::string reason = ReadView(parser, options); !reason.empty())
        return refuse(reason);
    if (std::string reason = CheckOutputs(options); !reason.empty())
        return refuse(reason);
    return result;
}
