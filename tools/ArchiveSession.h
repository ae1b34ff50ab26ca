#pragma once

#include "tools/RenderOptions.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

// tavimo-render's WADO-RS URLs. They are fetched in the archive module (libtavimo-archive.so,
// ArchiveModule.cpp), which alone links Qt Network, so that a run over local files loads none of
// its libraries.

// Whether a FILE is an http or https URL, a WADO-RS resource, rather than a path.
bool IsRemoteFile(const std::string& file);

// Renders a file held in memory: its path, its index among the FILEs and the name it is shown by.
using RenderFileFunction =
    std::function<int(const std::string& path, int index, const std::string& shown)>;

// The servers of --server-config and a client of their archives for one run.
class CArchiveSession {
public:
    virtual ~CArchiveSession() = default;

    // Renders the instances of a WADO-RS URL (ROOT/studies/UID[/series/UID[/instances/UID]]) one
    // after another, each fetched into a sealed memory file and given to render (nothing is
    // written to disk), the series in body order. Credentials come from the URL itself or from
    // the server of --server-config whose root the URL starts with. index counts the FILEs
    // rendered (from 1) and goes on from here. Returns the exit status as render does; a URL that
    // names nothing, or that cannot be fetched, is a file not loaded (1) with its line on
    // standard error.
    virtual int Render(const std::string& url, const RenderFileFunction& render, int& index) = 0;

    // --series with a WADO-RS URL of a study or a series: the report PrintSeries writes for a
    // folder, of the archive's instances (one QIDO-RS search, nothing fetched), each named by its
    // path below the URL ("instances/UID"; "series/UID/instances/UID" below a study). Returns the
    // exit status as PrintSeries does; a URL that names no instance or cannot be searched is 1,
    // with its line on standard error.
    virtual int PrintSeries(const std::string& url, std::ostream& out) = 0;
};

inline constexpr char kArchiveModuleFile[] = "libtavimo-archive.so";
inline constexpr char kArchiveModuleEntry[] = "TavimoOpenArchiveSession";
// The module's entry: reads --server-config (its errors on standard error) and makes the Qt
// application the network needs under the name argv0 when there is none; null when the file
// cannot be read.
using OpenArchiveSessionFunction = CArchiveSession* (*)(const RenderOptions& options, char* argv0);

// Whether the run needs the archive module: a URL among the FILEs or for --series, or a
// --server-config to read.
bool NeedsArchive(const RenderOptions& options);

// The archive module's session for options, or null with its reason on standard error and
// status set to the run's exit status.
std::unique_ptr<CArchiveSession> OpenArchiveSession(const RenderOptions& options, char* argv0,
                                                    int& status);
