/*
 * Turns the command line into a ParsedCommandLine: the options to run with, or an action with the
 * text to show (help, version or a usage error). The options are declared to Qt's parser, then
 * read in steps that each fill part of RenderOptions and return an empty text or the reason for
 * refusal; the first reason ends the parse. The steps build on each other: the output patterns and
 * --info are stored before the picture options are read, and the outputs are checked last, when
 * the FILEs, regions and frame choice are known. No DICOM file is opened here.
 */
#include "tools/RenderOptions.h"

#include "display/WindowPresets.h"
#include "platform/ArgumentText.h"
#include "tools/OutputPattern.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Decoded as Latin-1 when it is handed to the parser, so keep it to plain ASCII.
const char* const kDescription =
    "Loads a frame of each DICOM FILE (the first unless --frame says; '-' reads standard input)\n"
    "the way the Tavimo viewer does and prints or writes what it got. OUT is a path, '-' for\n"
    "standard output, or a pattern: %n is the FILE's name without its folder and extension\n"
    "(stdin for standard input), %i its place among the FILEs (1, 2, ...), %f the frame's\n"
    "number, %% a percent sign; %i and %f take a width padded with zeros (%04i: 0001). Several\n"
    "FILEs need a pattern that names an output for each.\n"
    "Transfer syntaxes: implicit and explicit VR (little and big endian, deflated), JPEG\n"
    "baseline, extended and lossless, JPEG-LS, RLE, JPEG 2000, High-Throughput JPEG 2000,\n"
    "JPEG XL, Deflated Image Frame Compression, Encapsulated Uncompressed, MPEG-2, H.264/AVC\n"
    "and HEVC/H.265 video (8 bits; HEVC Main 10: 10); --info names each file's.\n"
    "Examples:\n"
    "  tavimo-render --info --json series/*.dcm\n"
    "  tavimo-render --size native --preset default --png out/%04i.png series/*.dcm\n"
    "  tavimo-render --all-frames --size 256x256 --png cine/%n-%03f.jpg --quality 90 cine.dcm\n"
    "  gunzip -c ct.dcm.gz | tavimo-render --size native --minmax --depth 16 --png ct.png -";

// Appended after the parser's own help text. It spells the statuses as numbers, so a change to the
// kExit constants has to be repeated here.
const char* const kExitStatuses =
    "\nExit status: 0 every image loaded, 1 a file not loaded, 2 a file read but no image\n"
    "to show (the first such file decides), 64 usage error, 73 an output could not be\n"
    "written (the run stops there; an output is written whole or not at all) or would\n"
    "replace a FILE, another output or something that is not a regular file (nothing is\n"
    "written then). Each file that fails gives one line on standard error:\n"
    "tavimo-render: FILE: reason. With --series: 0 the series printed, 1 PATH is neither a\n"
    "folder nor a DICOMDIR, or a URL that names no instance or cannot be searched.\n";

const char* const kVersion = "tavimo-render " TAVIMO_VERSION "\n";

// The largest side of a picture, a wide screen's: a picture costs 4 bytes a pixel, and its
// shown samples 2 more.
constexpr int kMaxRenderedSide = 4096;

// The whole of text as an int, or nothing.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    // std::from_chars takes a minus sign but no plus sign and no leading blank, and reports a
    // value too large for int as an error. "12x" yields 12 but stops before the x, so the test of
    // the end pointer refuses it; an empty text fails too.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The whole of text as a decimal number within +-1e9 (no window reaches beyond), or nothing.
std::optional<double> ParseDecimal(const std::string& text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan". The comparison is negated so that NaN, for which
    // every comparison is false, is refused along with values that are too large.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !(std::abs(value) <= 1e9))
        return std::nullopt;
    return value;
}

// A window value in the whole units of the viewer's window.
int WholeUnits(double value) {
    // Halves round away from zero: 40.5 gives 41 and -600.5 gives -601. The limit of ParseDecimal
    // keeps the result within int.
    return static_cast<int>(std::lround(value));
}

// Empty for an option that was not given, so callers that must tell the two apart ask isSet first.
// Of an option given several times the parser returns the last value.
std::string Value(const QCommandLineParser& parser, const QString& name) {
    return platform::ArgumentBytes(parser.value(name));
}

// WxH, each side from 1 to kMaxRenderedSide, or nothing.
std::optional<ViewportSize> ParseBox(const std::string& size) {
    // Splits at the first x, a small letter only. Without one the height is nothing; "512x" leaves
    // an empty height and "512x256x3" the height "256x3", and ParseInt refuses both.
    const size_t times = size.find('x');
    const auto width = ParseInt(size.substr(0, times));
    const auto height =
        times == std::string::npos ? std::nullopt : ParseInt(size.substr(times + 1));
    auto inRange = [](std::optional<int> side) {
        return side && *side >= 1 && *side <= kMaxRenderedSide;
    };
    if (!inRange(width) || !inRange(height))
        return std::nullopt;
    return ViewportSize{*width, *height};
}

// The names of --format with their formats.
const std::array<std::pair<const char*, PictureFormat>, 5> kFormatNames = {{
    {"png", PictureFormat::Png},
    {"pgm", PictureFormat::Pgm},
    {"ppm", PictureFormat::Ppm},
    {"jpeg", PictureFormat::Jpeg},
    {"tiff", PictureFormat::Tiff},
}};

// Reads the view options into options. Returns an empty text, or the reason they are refused.
std::string ReadView(const QCommandLineParser& parser, RenderOptions& options) {
    // An option that is not given keeps the default already in options.
    for (const char* name : {"level", "width"}) {
        if (!parser.isSet(name))
            continue;
        const std::optional<double> number = ParseDecimal(Value(parser, name));
        if (!number)
            return std::string("--") + name + " needs a number, not '" + Value(parser, name) + "'";
        (name == std::string("level") ? options.level : options.width) = *number;
    }
    // A window is at least one unit wide: narrower ones do not map values to grays.
    if (parser.isSet("width") && options.width < 1)
        return "--width needs a number of at least 1, not '" + Value(parser, "width") + "'";
    // Done after the checks and also when neither option was given, so the view always holds the
    // rounded copy of the window. options.level and options.width keep their decimals: --width
    // 400.5 stays 400.5 there and is 401 in the view.
    options.view.level = WholeUnits(options.level);
    options.view.width = WholeUnits(options.width);
    // Counted from 1 on the command line and from 0 in options: --frame 1 stores 0. Whether the
    // file has that many frames cannot be known yet.
    if (parser.isSet("frame")) {
        const std::optional<int> frame = ParseInt(Value(parser, "frame"));
        if (!frame || *frame < 1)
            return "--frame needs a frame number from 1 on, not '" + Value(parser, "frame") + "'";
        options.frame = *frame - 1;
    }
    // Zoom is in tenths, so 10 shows the image at its own size and 25 at two and a half times
    // that.
    if (parser.isSet("zoom")) {
        const std::optional<int> zoom = ParseInt(Value(parser, "zoom"));
        if (!zoom || *zoom < kMinZoom || *zoom > kMaxZoom)
            return "--zoom needs an integer between " + std::to_string(kMinZoom) + " and " +
                   std::to_string(kMaxZoom) + ", not '" + Value(parser, "zoom") + "'";
        options.view.zoom = *zoom;
    }
    if (parser.isSet("viewport")) {
        const std::string size = Value(parser, "viewport");
        const std::optional<ViewportSize> box = ParseBox(size);
        if (!box)
            return "--viewport needs WxH, each from 1 to " + std::to_string(kMaxRenderedSide) +
                   ", not '" + size + "'";
        options.view.viewport = *box;
    }
    // Both numbers may be negative, which moves the image's corner left of or above the viewport:
    // "-5,20" gives panX -5 and panY 20. Without a comma y is nothing, and the option is refused.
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
    // "default" is no entry of kWindowPresets, since it stands for the file's own window, so it is
    // accepted separately. The message below spells the names out; a preset added to the table
    // must be added there too.
    if (parser.isSet("preset")) {
        options.preset = Value(parser, "preset");
        const bool known =
            options.preset == "default" ||
            std::any_of(kWindowPresets.begin(), kWindowPresets.end(),
                        [&](const WindowPreset& p) { return p.name == options.preset; });
        if (!known)
            return "--preset must be lung, bone, soft, mixt or default, not '" + options.preset +
                   "'";
        // ReadPicture refuses this pair as well, with a longer message that covers the other
        // window options; this one comes first because ReadView runs first.
        if (parser.isSet("level") || parser.isSet("width"))
            return "--preset and --level/--width exclude each other";
    }
    return {};
}

// The size of --size, "native" or WxH, into options.
std::string ReadSize(const std::string& size, RenderOptions& options) {
    // Without --size this function is not called, and options.size keeps its default, the viewport
    // picture.
    if (size == "native") {
        options.size = PictureSize::Native;
        return {};
    }
    const std::optional<ViewportSize> box = ParseBox(size);
    if (!box)
        return "--size needs native or WxH, each from 1 to " + std::to_string(kMaxRenderedSide) +
               ", not '" + size + "'";
    options.size = PictureSize::Fit;
    options.fitBox = *box;
    return {};
}

// The format that an output's extension names, PNG for any other.
PictureFormat FormatOfName(const std::string& output) {
    // Cuts the folder off first, so that a dot in a folder's name is not taken for an extension:
    // "out.tif/picture" has none and gives PNG. So does "-" for standard output. With no slash
    // find_last_of gives npos, and npos + 1 wraps to 0, the whole name.
    const std::string name = output.substr(output.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    QString extension =
        QString::fromStdString(dot == std::string::npos ? std::string() : name.substr(dot + 1));
    // Makes "OUT.TIF" count as "tif".
    extension = extension.toLower();
    for (const auto& [text, format] : kFormatNames)
        if (extension == text)
            return format;
    // The short spellings are handled here and not in kFormatNames, because --format looks its
    // names up in that table and would then accept them too.
    return extension == "jpg"   ? PictureFormat::Jpeg
           : extension == "tif" ? PictureFormat::Tiff
                                : PictureFormat::Png;
}

// Reads the options of the picture and its window choice into options. Returns an empty text, or
// the reason they are refused.
std::string ReadPicture(const QCommandLineParser& parser, RenderOptions& options) {
    // Must come before the texts and the depth are settled, as both depend on the size.
    if (parser.isSet("size"))
        if (std::string reason = ReadSize(Value(parser, "size"), options); !reason.empty())
            return reason;
    if (parser.isSet("text") && parser.isSet("no-text"))
        return "--text and --no-text exclude each other";
    // The viewport picture has texts unless --no-text is given; native and fitted pictures have
    // them only with --text.
    options.texts =
        parser.isSet("text") || (options.size == PictureSize::Viewport && !parser.isSet("no-text"));
    options.view.overlays = !parser.isSet("no-overlays");
    options.minMax = parser.isSet("minmax");
    // Stays counted from 1, unlike --frame. Only the lower bound can be checked before a file is
    // read.
    if (parser.isSet("window")) {
        const std::optional<int> number = ParseInt(Value(parser, "window"));
        if (!number || *number < 1)
            return "--window needs a window number from 1 on, not '" + Value(parser, "window") +
                   "'";
        options.storedWindow = *number;
    }
    // Counts the ways in which a window was chosen, with --level and --width together as one.
    // --level 40 --width 400 makes 1 and passes; --minmax --width 400 makes 2 and is refused.
    const int windowChoices = (options.minMax ? 1 : 0) + (options.storedWindow ? 1 : 0) +
                              (parser.isSet("preset") ? 1 : 0) +
                              (parser.isSet("level") || parser.isSet("width") ? 1 : 0);
    if (windowChoices > 1)
        return "--preset, --window, --minmax and --level/--width exclude each other";
    // An explicit --format wins over the extension, so --format tiff with out.png writes TIFF. The
    // name is compared in small letters, so "PNG" is accepted.
    if (parser.isSet("format")) {
        const QString name = parser.value("format").toLower();
        const auto known = std::find_if(kFormatNames.begin(), kFormatNames.end(),
                                        [&](const auto& entry) { return name == entry.first; });
        if (known == kFormatNames.end())
            return "--format must be png, pgm, ppm, jpeg or tiff, not '" + Value(parser, "format") +
                   "'";
        options.format = known->second;
    } else {
        // Reads the pattern before its placeholders are expanded, which is enough to find an
        // extension written out at its end, as in %04i.png. Without --png the pattern is empty and
        // the result is PNG.
        options.format = FormatOfName(options.pngPattern);
    }
    if (parser.isSet("depth")) {
        // Compared as text, so "016" or "+8" is refused.
        const std::string depth = Value(parser, "depth");
        if (depth != "8" && depth != "16")
            return "--depth must be 8 or 16, not '" + depth + "'";
        options.depth = depth == "16" ? 16 : 8;
    }
    // Needs the size, the texts and the format in their final state, so it stands after all three.
    // --depth 16 without --size is refused, because the picture is then the viewport's.
    if (options.depth == 16) {
        if (options.size == PictureSize::Viewport)
            return "--depth 16 needs --size native or WxH (the viewport picture has 8 bits)";
        if (options.texts)
            return "--depth 16 draws no texts";
        if (options.format != PictureFormat::Png && options.format != PictureFormat::Tiff)
            return "--depth 16 needs PNG or TIFF";
    }
    // Tested against the resolved format: --quality 90 goes with out.jpg or with --format jpeg,
    // but is refused for out.png.
    if (parser.isSet("quality")) {
        const std::optional<int> quality = ParseInt(Value(parser, "quality"));
        if (!quality || *quality < 0 || *quality > 100)
            return "--quality needs an integer from 0 to 100, not '" + Value(parser, "quality") +
                   "'";
        if (options.format != PictureFormat::Jpeg)
            return "--quality is for JPEG pictures";
        options.quality = *quality;
    }
    // Without this option rawType keeps its default, the samples as --raw's help describes them.
    if (parser.isSet("raw-type")) {
        const std::string type = Value(parser, "raw-type");
        if (type != "int16" && type != "float32")
            return "--raw-type must be int16 or float32, not '" + type + "'";
        if (!parser.isSet("raw"))
            return "--raw-type needs --raw";
        options.rawType = type == "int16" ? RawType::Int16 : RawType::Float32;
    }
    // --all-frames and --frame are refused together even for --frame 1, since isSet asks whether
    // the option was given and not what it says.
    options.allFrames = parser.isSet("all-frames");
    if (options.allFrames && parser.isSet("frame"))
        return "--all-frames and --frame exclude each other";
    // Relies on options.info, which ParseRenderCommandLine has to set before it calls this
    // function.
    if (parser.isSet("json") && !options.info)
        return "--json needs --info";
    options.json = parser.isSet("json");
    return {};
}

// Reads --rotate, --flip and --invert into the view's turn: the rotation first, then the flip
// on screen. Returns an empty text, or the reason they are refused.
std::string ReadTransform(const QCommandLineParser& parser, RenderOptions& options) {
    // A reference into options: the assignments below change the view itself. Each step starts
    // from the turn so far, so the order of the blocks decides the result, not the order on the
    // command line.
    ViewTransform& turn = options.view.transform;
    if (parser.isSet("rotate")) {
        const std::optional<int> degrees = ParseInt(Value(parser, "rotate"));
        if (!degrees || (*degrees != 90 && *degrees != 180 && *degrees != 270))
            return "--rotate needs 90, 180 or 270, not '" + Value(parser, "rotate") + "'";
        // Rotated counts quarter turns clockwise: 270 degrees is 3.
        turn = turn.Rotated(*degrees / 90);
    }
    // Has to follow the rotation. Turned by 90 degrees and then flipped h, the image's top-left
    // corner goes to the top right and back to the top left; flipped first, it would end at the
    // bottom right.
    if (parser.isSet("flip")) {
        const std::string flip = Value(parser, "flip");
        if (flip != "h" && flip != "v")
            return "--flip needs h or v, not '" + flip + "'";
        turn = flip == "h" ? turn.FlippedHorizontally() : turn.FlippedVertically();
    }
    if (parser.isSet("invert"))
        turn = turn.Inverted();
    return {};
}

// Reads each --roi SHAPE:X,Y,W,H into a region between the corners (X, Y) and (X+W, Y+H).
// Returns an empty text, or the reason one is refused.
std::string ReadRegions(const QCommandLineParser& parser, RenderOptions& options) {
    // Regions are kept in the order given, one for each --roi.
    for (const QString& value : parser.values("roi")) {
        const std::string text = platform::ArgumentBytes(value);
        const size_t colon = text.find(':');
        const std::string shape = text.substr(0, colon);
        std::vector<double> numbers;
        // Walks the fields between commas. In "rect:10,20,30,40" the colon is at 4, so the first
        // field starts at 5; the last has no comma after it, min() ends it at the text's size of
        // 16, and at becomes 17, which stops the loop. Without a colon the loop does not run and
        // no numbers are found.
        for (size_t at = colon + 1; colon != std::string::npos && at <= text.size();) {
            const size_t comma = std::min(text.find(',', at), text.size());
            double number = 0;
            // Fields may have decimals and X and Y may be negative. from_chars accepts "inf" and
            // "nan" as numbers, hence the extra test for a finite value.
            const auto parsed = std::from_chars(text.data() + at, text.data() + comma, number);
            if (parsed.ec != std::errc() || parsed.ptr != text.data() + comma ||
                !std::isfinite(number))
                break;
            numbers.push_back(number);
            at = comma + 1;
        }
        // "rect:10,20" yields two numbers and is refused for the count. A width or height of zero
        // would span no area and is refused as well.
        if ((shape != "ellipse" && shape != "rect") || numbers.size() != 4 || numbers[2] <= 0 ||
            numbers[3] <= 0)
            return "--roi needs ellipse:X,Y,W,H or rect:X,Y,W,H with W and H above 0, not '" +
                   text + "'";
        // Turns the size into the opposite corner: rect:10,20,30,40 becomes the corners (10, 20)
        // and (40, 60).
        options.regions.push_back(
            {shape == "rect" ? MeasureKind::Rectangle : MeasureKind::Ellipse,
             {{numbers[0], numbers[1]}, {numbers[0] + numbers[2], numbers[1] + numbers[3]}}});
    }
    return {};
}

// Checks the outputs against the FILEs. Returns an empty text, or the reason they are refused.
std::string CheckOutputs(const RenderOptions& options) {
    std::string reason;
    // --info and --roi print text lines, one after the other.
    int toStandardOutput = options.info || !options.regions.empty() ? 1 : 0;
    // Each output with the option that writes it: none may be written twice, by one option or
    // by both (the second would replace the first).
    std::map<std::string, std::string> outputs;
    // Goes through both options with the same rules, --raw first, so when the two clash over a
    // name the message lists --raw before --png.
    for (const auto& [name, pattern] :
         {std::pair{"--raw", &options.rawPattern}, std::pair{"--png", &options.pngPattern}}) {
        // An empty pattern stands for an option not given.
        if (pattern->empty())
            continue;
        // Images written back to back on standard output could not be told apart.
        if (*pattern == kStandardOutput && options.files.size() > 1)
            return std::string(name) + " - writes one image: several FILEs need a pattern";
        if (*pattern == kStandardOutput && options.allFrames)
            return std::string(name) + " - writes one image: --all-frames needs a pattern";
        // Standard output has no name to expand or to compare, so it is only counted for the check
        // at the end.
        if (*pattern == kStandardOutput) {
            ++toStandardOutput;
            continue;
        }
        // Comes before the pattern is examined or expanded any further, and leaves its explanation
        // in reason.
        if (!IsValidPattern(*pattern, reason))
            return std::string(name) + ": " + reason;
        if (options.allFrames && !VariesPerFrame(*pattern))
            return std::string(name) + " needs %f with --all-frames";
        // A pattern that is the same for each FILE would name one output for all of them.
        if (options.files.size() > 1 && !VariesPerFile(*pattern))
            return std::string(name) + " needs %n or %i when several FILEs are given";
        // The names are tried out in full, because %n can repeat even where the FILEs differ:
        // a/x.dcm and b/x.dcm with out/%n.png both give out/x.png, and the second is refused. i +
        // 1 is the place that %i shows, counted from 1.
        for (size_t i = 0; i < options.files.size(); ++i) {
            const std::string output = ExpandPattern(*pattern, options.files[i], int(i) + 1);
            // emplace leaves an existing entry alone, so on a clash at->second still names the
            // option that claimed the output first, and that decides which of the two messages is
            // given.
            const auto [at, inserted] = outputs.emplace(output, name);
            if (!inserted && at->second == name)
                return std::string(name) + " would write " + output + " twice";
            if (!inserted)
                return at->second + " and " + name + " would both write " + output;
        }
    }
    // --info and --roi share one count, as both print lines and may go together. --info with --png
    // - makes 2 and is refused.
    if (toStandardOutput > 1)
        return "only one of --info or --roi, --raw - and --png - may write to standard output";
    return {};
}

// The parser's help text. Without an application object it cannot know the program's name and
// writes a placeholder, which is put right here.
std::string HelpText(const QCommandLineParser& parser) {
    return parser.helpText().replace("<executable_name>", "tavimo-render").toStdString();
}

} // namespace

// Answers help and version before it asks for a FILE, so both work alone. Each later refusal goes
// through one lambda, and a successful parse returns with the action that a new ParsedCommandLine
// has. Nothing is printed here: the caller acts on the result.
ParsedCommandLine ParseRenderCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption help({"h", "help"}, "Show this text.");
    const QCommandLineOption version("version", "Show the program's version.");
    // An entry with a third text takes a value, which that text names in the help; the others are
    // plain switches. Limits and defaults are written out in these descriptions, so a change to
    // kMaxRenderedSide, kMinZoom, kMaxZoom or a default must be made here too.
    parser.addOptions({
        help,
        version,
        {"info",
         "Print the header values, the image size and the inversion, whether it is colour "
         "and the file's photometric interpretation, and the frame count, one per line, UTF-8, "
         "control characters escaped (\\n, \\xNN); files parted by an empty line."},
        {"frame", "The frame to load, 1 for the first (default 1).", "N"},
        {{"v", "verbose"}, "Print the DICOM toolkit's and Qt's warnings too, not only errors."},
        {"raw",
         "Write the samples (modality value + 1024), row-major, 16-bit little endian; for a "
         "colour image the pixels, row-major, 8-bit red, green, blue each.",
         "OUT"},
        {"png",
         "Write the picture: the viewport picture (512 x 512 unless --viewport says) exactly as "
         "the viewer composes it, or the image alone at --size; PNG unless OUT's extension or "
         "--format says otherwise.",
         "OUT"},
        {"level",
         "Window level for --png, decimals allowed (default -700; --preset default takes the "
         "file's own window as the viewer opens it); colour images show as stored, whatever the "
         "window. The viewport picture takes the window in whole units, as the viewer does.",
         "L"},
        {"width", "Window width for --png, at least 1, decimals allowed (default 1600).", "W"},
        {"preset",
         "Window for --png: lung, bone, soft, mixt, or default (the file's first stored "
         "window, else its VOI LUT, else the one spanning the image's values).",
         "NAME"},
        {"zoom", "Zoom for --png in tenths, 1..100 (default 10, that is 100 %).", "Z"},
        {"pan", "Viewport position of the image's top-left corner for --png (default 0,0).", "X,Y"},
        {"viewport", "Size of the viewport for --png, each side 1..4096 (default 512x512).", "WxH"},
        {"size",
         "Size of the --png picture: native (the image at its own size, no viewport) or WxH "
         "(the image fitted into that box, keeping its aspect ratio, each side 1..4096); "
         "neither draws the header texts unless --text asks. Default: the viewport picture.",
         "SIZE"},
        {"text", "Draw the header texts and side markers at --size native or WxH too."},
        {"no-text",
         "Draw the image alone: no patient or study texts, no window texts, no side markers."},
        {"no-overlays", "Leave out the file's overlay planes (drawn in magenta by default)."},
        {"window",
         "Window for --png: the file's N-th stored window (1 for the first; a VOI LUT table "
         "counts as one), as the file gives it.",
         "N"},
        {"minmax", "Window for --png: the span of the image's values, smallest black."},
        {"all-frames", "Render every frame of each FILE; OUT needs %f, the frame number."},
        {"format",
         "Format of --png's OUT: png, pgm, ppm, jpeg or tiff (default: by OUT's extension, "
         ".png .pgm .ppm .jpg .jpeg .tif .tiff; PNG for any other).",
         "FORMAT"},
        {"depth",
         "Bits per channel of the picture: 8 (default) or 16 (the windowed image at 16 bits; "
         "needs --size, PNG or TIFF, no texts).",
         "BITS"},
        {"quality", "JPEG quality 0..100 (default 75).", "Q"},
        {"raw-type",
         "With --raw, write the modality values of a gray image themselves, row-major, little "
         "endian: int16 (clamped to -32768..32767) or float32 (with the rescale's decimals).",
         "TYPE"},
        {"json", "With --info, print one JSON object per file, one per line: every stored window, "
                 "spacings, transfer syntax, size, texts, the path as given."},
        {"rotate", "Turn the image clockwise for --png by 90, 180 or 270 degrees.", "DEG"},
        {"flip", "Mirror the image for --png, after --rotate: h left to right, v top to bottom.",
         "h|v"},
        {"invert", "Invert the gray scale (the colours of a colour image) for --png."},
        {"roi",
         "Print the area of a region (an ellipse or a rectangle in the box from X,Y of W x H, "
         "in image pixels) with its basis, and the count, mean, standard deviation, minimum "
         "and maximum of the modality values of the pixels whose centres lie inside; may be "
         "given several times.",
         "SHAPE:X,Y,W,H"},
        {"series",
         "Instead of loading FILEs, print the series of PATH (a folder, a DICOMDIR, or a "
         "WADO-RS URL of a study or a series) as the viewer's file list groups them: one block "
         "per series (study and series UIDs, modality, number, description, image count, then "
         "its files in body order, one per line), then the files that are not images.",
         "PATH"},
        {"server-config",
         "Credentials for FILEs given as WADO-RS URLs (http or https, of a study, a series or "
         "an instance): a file of DICOMweb servers, one per line, as the viewer's servers "
         "file.",
         "FILE"},
    });
    // Serves the help text only: the parser does not insist on a positional argument, so the
    // number of FILEs is checked further down.
    parser.addPositionalArgument("FILE", "DICOM files to load, or WADO-RS URLs.", "FILE...");

    ParsedCommandLine result;
    // Captures result by reference and returns a copy of it. Options read up to then stay in it,
    // but with UsageError only the text matters.
    auto refuse = [&](std::string reason) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.text = std::move(reason);
        return result;
    };
    // parse() neither prints nor exits, unlike process(). It fails for an unknown option or a
    // missing value, and does so before --help is looked at.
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
    // Stored first because ReadPicture reads info and pngPattern, and CheckOutputs both patterns.
    options.info = parser.isSet("info");
    options.verbose = parser.isSet("verbose");
    options.rawPattern = Value(parser, "raw");
    options.pngPattern = Value(parser, "png");
    options.serverConfig = Value(parser, "server-config");
    // --png= gives an empty OUT, which the later steps would take for an option not given, so it
    // is refused while isSet can still tell.
    for (const char* name : {"raw", "png"}) {
        if (parser.isSet(name) && Value(parser, name).empty())
            return refuse(std::string("--") + name + " needs OUT");
    }
    // The order is kept: a FILE's place here is the number that %i stands for.
    for (const QString& file : parser.positionalArguments())
        options.files.push_back(platform::ArgumentBytes(file));
    // Printing series is a mode of its own and returns before the view and picture options are
    // read, so their values are not checked with it.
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
    // Sets the window, frame and viewport; a bad value here is reported before one in the picture
    // options.
    if (std::string reason = ReadView(parser, options); !reason.empty())
        return refuse(reason);
    if (std::string reason = ReadPicture(parser, options); !reason.empty())
        return refuse(reason);
    // The first read would use up the stream and leave nothing for a second "-".
    if (std::count(options.files.begin(), options.files.end(), kStandardInput) > 1)
        return refuse("standard input (-) can be read only once");
    if (std::string reason = ReadTransform(parser, options); !reason.empty())
        return refuse(reason);
    if (std::string reason = ReadRegions(parser, options); !reason.empty())
        return refuse(reason);
    // Last, because it needs the FILEs, the regions and --all-frames as the steps above have
    // stored them.
    if (std::string reason = CheckOutputs(options); !reason.empty())
        return refuse(reason);
    return result;
}
