#pragma once

#include <QStringList>

#include <optional>
#include <string>

// Exit statuses of the viewer's command line; the viewer itself ends with 0.
constexpr int kViewerExitUsage = 64; // as sysexits' EX_USAGE

// What the viewer's command line asks for: start (with a path to open, or none), the help or
// version text, or a usage error.
struct ViewerCommandLine {
    enum class Action { Run, Help, Version, UsageError } action = Action::Run;
    std::optional<std::wstring> path;
    bool verbose = false; // the toolkit's and Qt's warnings are printed too
    QStringList servers;  // --server values: DICOMweb servers beside the servers file's
    std::string text;     // the help or version text, or the reason and the usage for an error
};

// Reads the command line (program name first). It needs no application object, so that
// --help and --version work without a display.
ViewerCommandLine ParseViewerCommandLine(const QStringList& arguments);
