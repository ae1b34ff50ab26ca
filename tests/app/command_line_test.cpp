// The viewer's command line, run as a user would, without a display.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ViewerRun {
    int exitCode;
    QByteArray output;
    QByteArray errors;
};

ViewerRun RunViewer(const QStringList& arguments) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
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
