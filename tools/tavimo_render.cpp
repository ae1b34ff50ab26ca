// tavimo-render: loads DICOM files exactly as the viewer does and prints or writes what it got.
#include "imaging/ToolkitMessages.h"
#include "platform/ArgumentText.h"
#include "platform/QtMessages.h"
#include "tools/FileRenderer.h"
#include "tools/OutputPlaces.h"
#include "tools/RenderOptions.h"
#include "tools/SeriesReport.h"

#include <QGuiApplication>

#include <iostream>
#include <memory>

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

    // Every file is tried; the first that fails decides the status, unless an output could not
    // be written, which ends the run at once.
    CFileRenderer renderer(options);
    int status = kExitLoaded;
    for (size_t i = 0; i < options.files.size(); ++i) {
        const int fileStatus = renderer.RenderFile(options.files[i], static_cast<int>(i) + 1);
        if (fileStatus == kExitCantCreate)
            return kExitCantCreate;
        if (status == kExitLoaded)
            status = fileStatus;
    }
    return status;
}
