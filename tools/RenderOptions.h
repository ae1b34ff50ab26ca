#pragma once

#include "display/Measurement.h"
#include "display/ViewportModel.h"

#include <QStringList>

#include <string>
#include <vector>

// The exit statuses of tavimo-render; --help lists them.
constexpr int kExitLoaded = 0;
constexpr int kExitLoadFailed = 1;
constexpr int kExitNotFilled = 2;
constexpr int kExitUsage = 64;      // as sysexits' EX_USAGE
constexpr int kExitCantCreate = 73; // as sysexits' EX_CANTCREAT: an output could not be written

// An output path that names standard output.
inline constexpr char kStandardOutput[] = "-";

// A FILE that names standard input.
inline constexpr char kStandardInput[] = "-";

// The size of the picture: the viewport's (ViewSettings::viewport), the image's own, or the
// image fitted into a box keeping its aspect ratio.
enum class PictureSize { Viewport, Native, Fit };

// The format of a picture, from --format or the output's extension.
enum class PictureFormat { Png, Pgm, Ppm, Jpeg, Tiff };

// The type of --raw's gray values: the samples (modality value + 1024, clamped to 0..33791) or the
// modality values themselves.
enum class RawType { Samples, Int16, Float32 };

// What one run of tavimo-render does, for every FILE in turn.
struct RenderOptions {
    bool info = false;
    bool json = false;      // --info as one JSON object per file
    bool verbose = false;   // the toolkit's and Qt's warnings are printed too
    int frame = 0;          // 0-based
    bool allFrames = false; // every frame of each FILE instead of the frame above
    std::string rawPattern; // empty: no raw output
    RawType rawType = RawType::Samples;
    std::string pngPattern;                    // empty: no picture
    PictureFormat format = PictureFormat::Png; // --format, else by the output's extension
    int depth = 8;    // 16: the windowed image in 16 bits (not the viewport)
    int quality = -1; // JPEG quality 0..100, -1 the writer's default
    PictureSize size = PictureSize::Viewport;
    ViewportSize fitBox = {}; // the box of PictureSize::Fit
    bool texts = true;        // the header texts and side markers are drawn
    ViewSettings view;
    // The window given by --level and --width, as typed (the viewport picture rounds them to
    // whole units, as the viewer does).
    double level = -700;
    double width = 1600;
    std::string preset;   // empty: the window of view
    int storedWindow = 0; // --window N: the file's N-th stored window (from 1); 0: none
    bool minMax = false;  // the window spanning the image's values
    // --roi: the regions whose area and statistics are printed, in image coordinates.
    std::vector<Measurement> regions;
    std::vector<std::string> files; // paths, "-" or WADO-RS URLs
    // --server-config: a servers file whose credentials the FILEs' URLs use.
    std::string serverConfig;
    // --series: the folder or DICOMDIR whose series are printed instead of rendering FILEs.
    std::string seriesPath;
};

// What the command line asks for: a run, the help or version text, or a usage error.
struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError } action = Action::Run;
    RenderOptions options;
    std::string text; // the help or version text, or the reason of a usage error
};

// Reads the command line (program name first). Options may be given as "--name value" or
// "--name=value"; every other argument is a FILE.
ParsedCommandLine ParseRenderCommandLine(const QStringList& arguments);
