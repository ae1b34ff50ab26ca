// tavimo-render: loads DICOM files exactly as the viewer does and prints or writes what it got.
#include "imaging/ToolkitMessages.h"
#include "platform/ArgumentText.h"
#include "platform/QtMessages.h"
#include "tools/FileRenderer.h"
#include "tools/OutputPlaces.h"
#include "tools/RemoteRender.h"
#include "tools/RenderOptions.h"
#include "tools/SeriesReport.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(platform::ArgumentText(argv[i]));
    return arguments;
}

// The servers of --server-config, whose credentials WADO-RS URLs use; nothing when the file
// cannot be read (with a line on standard error).
std::optional<network::ServerList> ReadServerConfig(const std::string& path) {
    if (!path.empty() && access(path.c_str(), R_OK) != 0) {
        std::cerr << "tavimo-render: " << path << ": cannot be read" << std::endl;
        return std::nullopt;
    }
    network::ServerList servers = network::ReadServers(QString::fromStdString(path), {});
    for (const QString& error : servers.errors)
        std::cerr << "tavimo-render: " << error.toStdString() << std::endl;
    return servers;
}

// --series: a folder or DICOMDIR scanned, or a study or series searched on its archive.
int PrintSeriesOf(const RenderOptions& options, char** argv) {
    if (!IsRemoteFile(options.seriesPath))
        return PrintSeries(options.seriesPath, std::cout);
    static int qtArgc = 1;
    QCoreApplication core(qtArgc, argv);
    const std::optional<network::ServerList> servers = ReadServerConfig(options.serverConfig);
    if (!servers)
        return kExitUsage;
    return PrintRemoteSeries(options.seriesPath, servers->servers, std::cout);
}

} // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine command = ParseRenderCommandLine(Arguments(argc, argv));
    switch (command.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        std::cout << command.text << std::flush;
        if (std::cout)
            return kExitLoaded;
        std::cerr << "tavimo-render: cannot write standard output" << std::endl;
        return kExitCantCreate;
    case ParsedCommandLine::Action::UsageError:
        std::cerr << "tavimo-render: " << command.text << " (see --help)" << std::endl;
        return kExitUsage;
    case ParsedCommandLine::Action::Run:
        break;
    }
    const RenderOptions& options = command.options;
    if (const std::string refusal = CheckOutputPlaces(options); !refusal.empty()) {
        std::cerr << "tavimo-render: " << refusal << std::endl;
        return kExitCantCreate;
    }
    ShowToolkitMessages(options.verbose);
    platform::ShowQtMessages(options.verbose);
    if (!options.seriesPath.empty())
        return PrintSeriesOf(options, argv);

    // Only texts need a GUI application (for their font), and they need no display: --info,
    // --raw and pictures without texts run without one, and without the platform's messages.
    std::unique_ptr<QGuiApplication> app;
    if (!options.pngPattern.empty() && options.texts) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qtArgc = 1;
        app = std::make_unique<QGuiApplication>(qtArgc, argv);
    }

    // URLs are fetched through Qt Network, which needs an application object.
    std::unique_ptr<QCoreApplication> core;
    if (!app && std::any_of(options.files.begin(), options.files.end(), IsRemoteFile)) {
        static int qtArgc = 1;
        core = std::make_unique<QCoreApplication>(qtArgc, argv);
    }
    const std::optional<network::ServerList> servers = ReadServerConfig(options.serverConfig);
    if (!servers)
        return kExitUsage;

    // Every file is tried; the first that fails decides the status, unless an output could not
    // be written, which ends the run at once.
    CFileRenderer renderer(options);
    int status = kExitLoaded;
    int index = 1;
    for (const std::string& file : options.files) {
        const int fileStatus = IsRemoteFile(file)
                                   ? RenderRemote(renderer, file, servers->servers, index)
                                   : renderer.RenderFile(file, index++);
        if (fileStatus == kExitCantCreate)
            return kExitCantCreate;
        if (status == kExitLoaded)
            status = fileStatus;
    }
    return status;
}
