/*
 * Parses the command line first, so that help, version and usage errors print and return before
 * the application object is built; otherwise sets up message output and runs the viewer on the
 * given path and servers.
 */
#include "app/CommandLine.h"
#include "app/TavimoApp.h"
#include "imaging/ToolkitMessages.h"
#include "platform/ArgumentText.h"
#include "platform/FontConfiguration.h"
#include "platform/QtMessages.h"

#include <iostream>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(platform::ArgumentText(argv[i]));
    const ViewerCommandLine command = ParseViewerCommandLine(arguments);
    switch (command.action) {
    case ViewerCommandLine::Action::Help:
    case ViewerCommandLine::Action::Version:
        std::cout << command.text << std::flush;
        return 0;
    case ViewerCommandLine::Action::UsageError:
        std::cerr << "tavimo: " << command.text << std::flush;
        return kViewerExitUsage;
    case ViewerCommandLine::Action::Run:
        break;
    }
    // Declared before the application so that it is destroyed after it; the jthread's destructor
    // joins the thread before main returns.
    const std::jthread fonts = platform::ReadFontConfigurationAhead();
    ShowToolkitMessages(command.verbose);
    platform::ShowQtMessages(command.verbose);
    CTavimoApp app(argc, argv);
    app.InitInstance(command.path, command.servers);
    return 0;
}
