#pragma once

#include "network/DicomWebServer.h"
#include "tools/FileRenderer.h"

#include <ostream>
#include <string>
#include <vector>

// Whether a FILE is an http or https URL, a WADO-RS resource, rather than a path.
bool IsRemoteFile(const std::string& file);

// Renders the instances of a WADO-RS URL (ROOT/studies/UID[/series/UID[/instances/UID]]) one
// after another, each fetched into a sealed memory file and loaded from there (nothing is written
// to disk), the series in body order. Credentials come from the URL itself or from the server of
// servers whose root the URL starts with. index counts the FILEs rendered (from 1) and goes on
// from here. Returns the exit status as RenderFile does; a URL that names nothing, or that cannot
// be fetched, is a file not loaded (1) with its line on standard error. Needs a QCoreApplication.
int RenderRemote(CFileRenderer& renderer, const std::string& url,
                 const std::vector<network::DicomWebServer>& servers, int& index);

// tavimo-render --series with a WADO-RS URL of a study or a series: the report PrintSeries writes
// for a folder, of the archive's instances (one QIDO-RS search, nothing fetched), each named by
// its path below the URL ("instances/UID"; "series/UID/instances/UID" below a study). Returns the
// exit status as PrintSeries does; a URL that names no instance or cannot be searched is 1, with
// its line on standard error. Needs a QCoreApplication.
int PrintRemoteSeries(const std::string& url, const std::vector<network::DicomWebServer>& servers,
                      std::ostream& out);
