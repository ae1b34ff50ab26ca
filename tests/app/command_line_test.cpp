// The viewer's command line, run as a user would, without a display.
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// Keeps the two output streams apart, because the cases expect help and version text on standard
// output but usage errors on standard error.
struct ViewerRun {
    int exitCode;
    QByteArray output;
    QByteArray errors;
};

// Runs the built viewer as a child process and collects its result once it has ended. A viewer
// still running after 30 seconds fails the calling test through EXPECT_TRUE, but the function goes
// on and returns what it has.
ViewerRun RunViewer(const QStringList& arguments) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: an inherited value such as offscreen would let Qt start without a
    // display and hide a viewer that opens its window too early.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(name);
    QProcess process;
    process.setProcessEnvironment(noDisplay);
    process.start(TAVIMO_VIEWER_PATH, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

TEST(ViewerCommandLine, AnswersWithoutOpeningAWindow) {
    // The two --bogus rows run the same command to look for two parts of its error output, the
    // message and the usage text.
    const struct {
        QStringList arguments;
        int exitCode;
        const char* outputPart;
        const char* errorPart;
    } cases[] = {
        {{"--help"}, 0, "Usage: ", ""},
        {{"-h"}, 0, "[PATH]", ""},
        {{"--version"}, 0, "tavimo 1.0", ""},
        {{"--bogus"}, 64, "", "Unknown option 'bogus'"},
        {{"--bogus"}, 64, "", "Usage: "},
        {{"a.dcm", "b.dcm"}, 64, "", "only one PATH may be given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ViewerRun run = RunViewer(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        EXPECT_TRUE(run.output.contains(c.outputPart)) << run.output.toStdString();
        EXPECT_TRUE(run.errors.contains(c.errorPart)) << run.errors.toStdString();
    }
}

// PATH may be a local file:// URL, as file managers pass files; its percent-escapes stand for
// bytes, which the path keeps. Anything else is a path as it stands.
TEST(ViewerCommandLine, FileUrlsNameLocalPaths) {
    // A byte that is not UTF-8 stands in the wide path as 0xDC00 plus the byte, so %FF gives
    // 0xDCFF, while %E5%B1%B1 is valid UTF-8 and becomes the one character U+5C71. The scheme
    // matches in either case and localhost counts as local; a URL with another host stays
    // unparsed.
    const struct {
        QString argument;
        std::wstring path;
    } cases[] = {
        {"file:///tmp/ct.dcm", L"/tmp/ct.dcm"},
        {"FILE://localhost/tmp/a%20b/ct.dcm", L"/tmp/a b/ct.dcm"},
        {"file:///tmp/%E5%B1%B1.dcm", L"/tmp/\u5C71.dcm"},
        {"file:///tmp/%FF.dcm", L"/tmp/\xDCFF.dcm"}, // a byte that is not UTF-8, kept
        {"file://server/share/ct.dcm", L"file://server/share/ct.dcm"},
        {"/tmp/a%20b.dcm", L"/tmp/a%20b.dcm"},
        {"ct.dcm", L"ct.dcm"},
    };
    for (const auto& c : cases) {
        const ViewerCommandLine command = ParseViewerCommandLine({"tavimo", c.argument});
        ASSERT_EQ(command.action, ViewerCommandLine::Action::Run);
        EXPECT_EQ(command.path, c.path) << c.argument.toStdString();
    }
}

// The short -v means verbose, so asking for the version takes the long form, which changes the
// action instead of setting a flag.
TEST(ViewerCommandLine, VerboseIsAnOptionAndVersionIsLong) {
    EXPECT_FALSE(ParseViewerCommandLine({"tavimo"}).verbose);
    EXPECT_TRUE(ParseViewerCommandLine({"tavimo", "-v"}).verbose);
    EXPECT_TRUE(ParseViewerCommandLine({"tavimo", "--verbose", "ct.dcm"}).verbose);
    EXPECT_EQ(ParseViewerCommandLine({"tavimo", "--version"}).action,
              ViewerCommandLine::Action::Version);
}
