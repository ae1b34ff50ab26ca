#pragma once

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

// What one run of tavimo-render does, for every FILE in turn.
struct RenderOptions {
    bool info = false;
    bool verbose = false;   // the toolkit's and Qt's warnings are printed too
    int frame = 0;          // 0-based
    std::string rawPattern; // empty: no raw output
    std::string pngPattern; // empty: no picture
    ViewSettings view;
    std::string preset;             // empty: the window of view
    std::vector<std::string> files; // paths, or WADO-RS URLs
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
