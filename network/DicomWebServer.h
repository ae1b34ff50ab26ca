#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace network {

// A DICOMweb archive: its name in the tree, the root URL its QIDO-RS and WADO-RS paths hang
// from (".../dicom-web"), and the Authorization header's value for it (empty: none).
struct DicomWebServer {
    QString name;
    QUrl root;
    QByteArray authorization;
};

// One line of the servers file or one --server value, fields separated by spaces:
//   URL [user=NAME password=WORD | token=TOKEN] [NAME...]
// URL is http or https; credentials in it (https://user:word@host/dicom-web) are HTTP basic
// as user= and password= are; token= is a bearer token. The remaining words are the name shown
// (by default the URL's host and port). Blank lines and lines starting with "#" hold no server.
// Nothing, with error set to the reason, when the line names no usable server.
std::optional<DicomWebServer> ParseServerLine(const QString& line, QString* error);

struct ServerList {
    std::vector<DicomWebServer> servers;
    std::vector<QString> errors; // "servers:3: not an http or https URL"
};

// The servers of the file at path (read only; an empty path or a missing file lists none), then
// of the command line's values.
ServerList ReadServers(const QString& path, const std::vector<QString>& commandLine);

// $XDG_CONFIG_HOME/tavimo/servers (~/.config when XDG_CONFIG_HOME is unset or empty).
QString ServersFilePath();

} // namespace network
