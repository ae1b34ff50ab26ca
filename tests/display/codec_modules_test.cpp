// The codecs whose libraries are large (libavcodec's, libjxl's) are modules that a run loads only
// for a frame that needs them, from the module folder beside the executable's folder; so are the
// renderer's pictures (Qt Gui) and archives (Qt Network), for the runs that ask for them.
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

// The renderer copied into a folder of its own, without its module folder.
std::filesystem::path RendererWithoutModules(const fixtures::TempDir& dir) {
    std::filesystem::create_directories(dir / "bin");
    const std::filesystem::path renderer = dir / "bin" / "tavimo-render";
    std::filesystem::copy_file(TAVIMO_RENDER_PATH, renderer);
    return renderer;
}

} // namespace

TEST(CodecModules, StartingTheRendererLoadsNoCodecGuiOrNetworkLibrary) {
    const QString libraries = StartUpLibraries();
    ASSERT_TRUE(libraries.contains("libdcmdata")) << libraries.toStdString();
    for (const char* library :
         {"libavcodec", "libavutil", "libswscale", "libjxl", "libQt6Gui", "libQt6Network"})
        EXPECT_FALSE(libraries.contains(library)) << library;
}

// Without its modules the renderer still reads files and writes raw samples; a picture is an
// output it cannot write, naming the module it looked for.
TEST(CodecModules, TheRendererWithoutItsPicturesModuleStillReads) {
    fixtures::TempDir dir;
    const QString renderer = PathText(RendererWithoutModules(dir));
    const QString file = Sample("CT_small.dcm");
    const ToolRun info =
        RenderTool({"--info", "--raw", PathText(dir / "ct.raw"), file}, {}, {}, renderer);
    EXPECT_EQ(info.exitCode, 0) << info.errors.toStdString();
    EXPECT_TRUE(info.output.contains("patientName: CompressedSamples^CT1"));
    EXPECT_EQ(ReadRaw(dir / "ct.raw").size(), 128u * 128u);

    const ToolRun picture = RenderTool({"--png", PathText(dir / "ct.png"), file}, {}, {}, renderer);
    EXPECT_EQ(picture.exitCode, 73);
    EXPECT_TRUE(picture.errors.contains("libtavimo-pictures.so cannot be loaded"))
        << picture.errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "ct.png"));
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
    const std::filesystem::path renderer = RendererWithoutModules(dir);
    const std::filesystem::path folder = dir.path() / TAVIMO_MODULE_SUBDIR;
    const QStringList arguments{"--raw", PathText(dir / "frame.raw"), PathText(dir / "frame.dcm")};

    const ToolRun missing = RenderTool(arguments, {}, {}, PathText(renderer));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains("JPEG XL decoder missing: module " +
                                        PathText(folder / "libtavimo-jpegxl.so") +
                                        " cannot be loaded"))
        << missing.errors.toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "frame.raw"));

    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(TAVIMO_RENDER_PATH).parent_path() / ".." /
                                   TAVIMO_MODULE_SUBDIR / "libtavimo-jpegxl.so",
                               folder / "libtavimo-jpegxl.so");
    const ToolRun present = RenderTool(arguments, {}, {}, PathText(renderer));
    EXPECT_EQ(present.exitCode, 0) << present.errors.toStdString();
    EXPECT_EQ(ReadRaw(dir / "frame.raw").size(), 16u);
}
