#include "app/CommandLine.h"

#include "platform/ArgumentText.h"
#include "platform/FileUrl.h"
#include "platform/TextEncoding.h"

#include <QCommandLineParser>

namespace {

// The parser's help text. Without an application object it cannot know the program's name and
// writes a placeholder, which is put right here.
std::string HelpText(const QCommandLineParser& parser) {
    return parser.helpText().replace("<executable_name>", "tavimo").toStdString();
}

} // namespace

ViewerCommandLine ParseViewerCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Tavimo, a viewer for DICOM medical images. PATH, a file or a folder, opens in the\n"
        "folder tree: a folder is selected and its files listed, a file's folder is selected\n"
        "and the file loaded. Dropping a file or folder onto the window does the same.");
    const QCommandLineOption help({"h", "help"}, "Show this text.");
    const QCommandLineOption version("version", "Show the program's version.");
    const QCommandLineOption verbose({"v", "verbose"},
                                     "Print the DICOM toolkit's and Qt's warnings too, not only "
                                     "errors.");
    const QCommandLineOption server(
        "server",
        "Show the DICOMweb server at URL under 網路 in the folder tree, beside those of\n"
        "$XDG_CONFIG_HOME/tavimo/servers; VALUE is one line of that file: URL [user=NAME\n"
        "password=WORD | token=TOKEN] [NAME]. May be given several times.",
        "URL");
    parser.addOptions({help, version, verbose, server});
    parser.addPositionalArgument("PATH", "A DICOM file or a folder to open, or its file:// URL.",
                                 "[PATH]");

    ViewerCommandLine result;
    const bool parsed = parser.parse(arguments);
    const QStringList positional = parser.positionalArguments();
    if (!parsed || positional.size() > 1) {
        result.action = ViewerCommandLine::Action::UsageError;
        result.text = (parsed ? QStringLiteral("only one PATH may be given") : parser.errorText())
                          .toStdString() +
                      "\n\n" + HelpText(parser);
    } else if (parser.isSet(help)) {
        result.action = ViewerCommandLine::Action::Help;
        result.text = HelpText(parser);
    } else if (parser.isSet(version)) {
        result.action = ViewerCommandLine::Action::Version;
        result.text = "tavimo " TAVIMO_VERSION "\n";
    } else if (!positional.isEmpty()) {
        const std::string argument = platform::ArgumentBytes(positional.front());
        result.path = platform::FromUtf8KeepingBytes(
            platform::LocalPathOfFileUrl(argument).value_or(argument));
    }
    result.verbose = parser.isSet(verbose);
    result.servers = parser.values(server);
    return result;
}
