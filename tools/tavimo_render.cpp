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
#include <unistd.h>

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(platform::ArgumentText(argv[i]));
    return arguments;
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
        return PrintSeries(options.seriesPath, std::cout);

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
    if (!options.serverConfig.empty() && access(options.serverConfig.c_str(), R_OK) != 0) {
        std::cerr << "tavimo-render: " << options.serverConfig << ": cannot be read" << std::endl;
        return kExitUsage;
    }
    const network::ServerList servers =
        network::ReadServers(QString::fromStdString(options.serverConfig), {});
    for (const QString& error : servers.errors)
        std::cerr << "tavimo-render: " << error.toStdString() << std::endl;

    // Every file is tried; the first that fails decides the status, unless an output could not
    // be written, which ends the run at once.
    CFileRenderer renderer(options);
    int status = kExitLoaded;
    int index = 1;
    for (const std::string& file : options.files) {
        const int fileStatus = IsRemoteFile(file)
                                   ? RenderRemote(renderer, file, servers.servers, index)
                                   : renderer.RenderFile(file, index++);
        if (fileStatus == kExitCantCreate)
            return kExitCantCreate;
        if (status == kExitLoaded)
            status = fileStatus;
    }
    return status;
}
