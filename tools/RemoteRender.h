#pragma once

#include "network/DicomWebServer.h"
#include "tools/ArchiveSession.h"

#include <ostream>
#include <string>
#include <vector>

// The archive module's work (ArchiveSession.h), with the servers whose credentials URLs use. Each
// needs a QCoreApplication.

// CArchiveSession::Render.
int RenderRemote(const std::string& url, const std::vector<network::DicomWebServer>& servers,
                 const RenderFileFunction& render, int& index);

// CArchiveSession::PrintSeries.
int PrintRemoteSeries(const std::string& url, const std::vector<network::DicomWebServer>& servers,
                      std::ostream& out);
