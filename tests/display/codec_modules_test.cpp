// The codecs whose libraries are large (libavcodec's, libjxl's) are modules that a run loads only
// for a frame that needs them, from the module folder beside the executable's folder.
#include "tests/display/RenderToolRun.h"
#include "tests/support/FragmentFixtures.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The shared libraries the dynamic loader maps to start the renderer.
QString StartUpLibraries() {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_TRACE_LOADED_OBJECTS", "1");
    process.setProcessEnvironment(environment);
    process.start(TAVIMO_RENDER_PATH, {"--version"});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(CodecModules, StartingTheRendererLoadsNoCodecLibrary) {
    const QString libraries = StartUpLibraries();
    ASSERT_TRUE(libraries.contains("libdcmdata")) << libraries.toStdString();
    for (const char* codec : {"libavcodec", "libavutil", "libswscale", "libjxl"})
        EXPECT_FALSE(libraries.contains(codec)) << codec;
}

// A copy of the renderer without its modules refuses a JPEG XL frame as not decoded, naming the
// module it looked for; with the module in its module folder it shows the frame.
TEST(CodecModules, AMissingModuleIsAFrameNotDecoded) {
    fixtures::TempDir dir;
    fixtures::ImageSpec spec;
    spec.bitsAllocated = 8;
    spec.bitsStored = 8;
    spec.values = fixtures::Ramp(spec);
    fixtures::WriteFragmentFrames(spec, dir / "frame.dcm", fixtures::kJpegXlLossless);
    std::filesystem::create_directories(dir / "bin");
    const std::filesystem::path renderer = dir / "bin" / "tavimo-render";
    std::filesystem::copy_file(TAVIMO_RENDER_PATH, renderer);
    const std::filesystem::path folder = dir.path() / TAVIMO_MODULE_SUBDIR;
    const QStringList arguments{"--raw", PathText(dir / "frame.raw"), PathText(dir / "frame.dcm")};

    QProcess missing;
    missing.start(PathText(renderer), arguments);
    ASSERT_TRUE(missing.waitForFinished(60000));
    EXPECT_EQ(missing.exitCode(), 1);
    const QString errors = QString::fromUtf8(missing.readAllStandardError());
    EXPECT_TRUE(errors.contains("JPEG XL decoder missing: module " +
                                PathText(folder / "libtavimo-jpegxl.so") + " cannot be loaded"))
        << errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "frame.raw"));

    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(TAVIMO_RENDER_PATH).parent_path() / ".." /
                                   TAVIMO_MODULE_SUBDIR / "libtavimo-jpegxl.so",
                               folder / "libtavimo-jpegxl.so");
    QProcess present;
    present.start(PathText(renderer), arguments);
    ASSERT_TRUE(present.waitForFinished(60000));
    EXPECT_EQ(present.exitCode(), 0) << present.readAllStandardError().toStdString();
    EXPECT_EQ(ReadRaw(dir / "frame.raw").size(), 16u);
}
