// Runs tavimo-render as a user would and checks its pictures against levels computed here from
// the raw samples it also writes.
#include "tests/display/RenderToolRun.h"
#include "tests/display/TextPixels.h"
#include "tests/support/BrokenFiles.h"
#include "tests/support/ColourReference.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTransform>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// Reads the bytes in groups of three as red, green, blue. A file that cannot be opened gives an
// empty vector, and one or two bytes left over at the end are dropped, so callers have to compare
// the pixel count with the image size.
std::vector<fixtures::Rgb> ReadRawRgb(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<fixtures::Rgb> pixels;
    // The channels are int because get() returns a byte as 0..255 and EOF as a negative number. In
    // a char, a 0xFF byte could not be told from the end of the file.
    for (int r, g, b; (r = in.get()) != EOF && (g = in.get()) != EOF && (b = in.get()) != EOF;)
        pixels.push_back({r, g, b});
    return pixels;
}

// Where the texts and the side markers of a picture of size may stand: the header block at the
// top left, the markers at the middle of each edge.
bool UnderText(int x, int y, QSize size = {512, 512}) {
    // For 512x512 both middles are 256: the side markers take rows 246..261 in columns 0..39 and
    // 470..511, and the top and bottom ones take columns 230..281. Positions follow the size, so
    // another viewport needs its own size passed in, while the header block stays at the same
    // pixels.
    const int middleX = size.width() / 2, middleY = size.height() / 2;
    const bool sideMarker =
        y >= middleY - 10 && y < middleY + 6 && (x < 40 || x >= size.width() - 42);
    const bool topOrBottomMarker = (y < 21 || (y >= size.height() - 20 && y < size.height() - 4)) &&
                                   x >= middleX - 26 && x < middleX + 26;
    return (x < 200 && y < 181) || sideMarker || topOrBottomMarker;
}

// A pixel of the texts' colour in the rows the texts take (colour images have long texts).
bool TextPixel(const QImage& picture, int x, int y) {
    // The call passes the picture first, so it does not reach the function above, which takes two
    // ints and a size. The rows are limited so that image pixels elsewhere that happen to have the
    // texts' colour are still compared.
    return (y < 171 || (y >= 245 && y < 263)) && UnderText(picture, x, y);
}

} // namespace

// Each run writes both the picture and the raw samples. The test maps the samples through the
// window, zoom and pan itself and expects equal grey levels, so the picture is checked without
// trusting the tool's own drawing.
TEST(RenderTool, PicturesMatchIndependentlyMappedSamples) {
    SKIP_WITHOUT_SAMPLES();
    // The view holds the options given to the tool, and the fields after it are what those options
    // must amount to, so a change to one needs the same change in the other. Zoom counts tenths:
    // 10 draws one screen pixel for each image pixel, and 20 draws two in each direction. For the
    // span -896..1167 the width is 1167 + 896 = 2063 and the middle is 135.5, which gives level
    // 136.
    const struct {
        const char* file;
        QStringList view;
        int level;
        int width;
        int zoom;
        int panX;
        int panY;
        bool inverted;
        QSize viewport = {512, 512};
    } cases[] = {
        {"CT_small.dcm", {"--preset", "soft"}, 30, 300, 10, 0, 0, false},
        {"CT-MONO2-16-ankle",
         {"--preset", "bone", "--zoom", "20", "--pan", "-300,-100"},
         100,
         2000,
         20,
         -300,
         -100,
         false},
        {"MR_small.dcm",
         {"--level", "1624", "--width", "1600", "--zoom", "30"},
         1624,
         1600,
         30,
         0,
         0,
         false},
        {"CR-MONO1-10-chest", {"--preset", "default", "--zoom", "7"}, 550, 1024, 7, 0, 0, true},
        // No stored window: "default" spans the values, -896..1167.
        {"CT_small.dcm", {"--preset", "default", "--zoom", "30"}, 136, 2063, 30, 0, 0, false},
        // The window of the shared functional groups.
        {"eCT_Supplemental.dcm", {"--preset", "default"}, 49, 102, 10, 0, 0, false},
        // A viewport of another size: the picture reaches the image's right edge, black beyond.
        {"MR_small.dcm",
         {"--level", "1624", "--width", "1600", "--zoom", "100", "--pan", "-20,-30", "--viewport",
          "700x600"},
         1624,
         1600,
         100,
         -20,
         -30,
         false,
         {700, 600}},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto png = dir / "picture.png";
        const auto raw = dir / "samples.raw";
        const QString file = QString::fromStdString((fixtures::SamplesDir() / c.file).string());
        QStringList arguments{"--png", QString::fromStdString(png.string()), "--raw",
                              QString::fromStdString(raw.string())};
        arguments << c.view << file;
        const ToolRun run = RenderTool(arguments);
        // The cases share one pair of output names, so a failed run would leave the files of the
        // case before it to be compared. The assertion ends the test instead.
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture(QString::fromStdString(png.string()));
        ASSERT_EQ(picture.size(), c.viewport);
        const std::vector<uint16_t> samples = ReadRaw(raw);
        const int rows = static_cast<int>(std::sqrt(samples.size())); // these samples are square
        // The side of the square also serves as the row stride below, so a sample count that is
        // not a perfect square has to stop the test before any indexing.
        ASSERT_EQ(static_cast<size_t>(rows) * rows, samples.size());
        const int zoomed = c.zoom * rows / 10;
        int compared = 0;
        // A step of 3 in both directions takes 171 x 171 = 29241 positions of a 512x512 picture.
        // About 24700 of them are left once the text areas are out, which is why the count at the
        // end can ask for more than 20000. That count keeps the test from passing with nearly
        // everything masked.
        for (int y = 0; y < c.viewport.height(); y += 3) {
            for (int x = 0; x < c.viewport.width(); x += 3) {
                if (UnderText(x, y, c.viewport))
                    continue;
                // The pan moves the image on the screen, so subtracting it gives the position
                // inside the zoomed image. With a pan of -300, screen column 300 is zoomed column
                // 600.
                const int sx = x - c.panX;
                const int sy = y - c.panY;
                // Positions beside the image stay 0. Inversion is applied to image pixels alone,
                // so the background is expected black in the inverted case as well.
                int expected = 0;
                if (sx >= 0 && sy >= 0 && sx < zoomed && sy < zoomed) {
                    // The integer division rounds down to the nearest stored pixel. For the ankle
                    // image, 512 rows at zoom 20 give 1024 zoomed ones, so screen position (300,
                    // 0) with pan (-300, -100) becomes (600, 100) and reads row 50, column 300.
                    const int sample = samples[(sy * rows / zoomed) * rows + sx * rows / zoomed];
                    expected = WindowedLevel(sample, c.level, c.width);
                    if (c.inverted)
                        expected = 255 - expected;
                }
                ASSERT_EQ(qGray(picture.pixel(x, y)), expected) << x << "," << y;
                ++compared;
            }
        }
        EXPECT_GT(compared, 20000);
    }
}

// "default" draws a file that stores only a VOI LUT through it, and draws the overlay planes
// over the image.
TEST(RenderTool, DefaultDrawsTheFilesTableAndOverlays) {
    fixtures::TempDir dir;
    const fixtures::ImageSpec spec = fixtures::TableOnlyImage();
    fixtures::WriteFile(spec, dir / "table.dcm");
    const auto png = dir / "picture.png";
    ASSERT_EQ(
        RenderTool({"--png", PathText(png), "--preset", "default", PathText(dir / "table.dcm")})
            .exitCode,
        0);
    QImage picture(PathText(png));
    // These four pixels lie in the corner that UnderText leaves out for other pictures, so the
    // comparison also relies on no text being drawn over them.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(qGray(picture.pixel(x, 0)), fixtures::kTableLevels[x]) << x;

    // This run writes to the same name: a picture from an earlier run may be replaced, as long as
    // it is not one of the FILEs given.
    ASSERT_EQ(RenderTool({"--png", PathText(png), "--preset", "default",
                          Sample("MR-SIEMENS-DICOM-WithOverlays.dcm")})
                  .exitCode,
              0);
    picture.load(PathText(png));
    // Pixels of pure magenta are counted. A grey level has three equal channels and so can never
    // be this colour. The mask drops the alpha byte, which would otherwise spoil the comparison.
    int overlay = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            overlay += (picture.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
    EXPECT_GT(overlay, 100);
}

// Each row runs the tool once and checks its status and a part of its message. The rows expect 0
// for success, 1 for a file that ends too early, 2 for one without an image, 64 for wrong
// arguments and 73 for an output that cannot be written.
TEST(RenderTool, ExitStatusTellsWhatHappened) {
    SKIP_WITHOUT_SAMPLES();
    const QString samples = QString::fromStdString(fixtures::SamplesDir().string()) + "/";
    fixtures::TempDir dir;
    const QString out = PathText(dir.path()) + "/";
    // The rows share one output folder and their order matters: the row that writes below a.png
    // expects "Not a directory" because an earlier row has made a.png a regular file. In the last
    // two rows a write failure decides the status even after a file that did not load (73, not 1),
    // while among files that fail to load the first one decides (1, not 2).
    const struct {
        QStringList arguments;
        int exitCode;
        std::string errorPart;
    } cases[] = {
        {{samples + "MR_small.dcm"}, 0, ""},
        {{samples + "MR_truncated.dcm"},
         1,
         (samples + "MR_truncated.dcm: ends before its image data").toStdString()},
        {{samples + "SC_rgb_jpeg_dcmtk.dcm"}, 0, ""},
        {{samples + "rtplan.dcm"}, 2, "rtplan.dcm: holds no image (Missing attribute)"},
        {{}, 64, "no FILE given"},
        {{"--zoom", "101", samples + "MR_small.dcm"}, 64, "between 1 and 100"},
        {{"--viewport", "0x512", samples + "MR_small.dcm"}, 64, "--viewport"},
        {{"--viewport", "512", samples + "MR_small.dcm"}, 64, "--viewport"},
        {{"--viewport", "4097x512", samples + "MR_small.dcm"}, 64, "--viewport"},
        {{"--zoom", "abc", samples + "MR_small.dcm"}, 64, "--zoom"},
        {{"--pan", "3", samples + "MR_small.dcm"}, 64, "--pan"},
        {{"--level", "1x", samples + "MR_small.dcm"}, 64, "--level"},
        {{"--width", "0", samples + "MR_small.dcm"}, 64, "--width needs a number of at least 1"},
        {{"--width=-5", samples + "MR_small.dcm"}, 64, "--width needs a number of at least 1"},
        {{"--preset", "liver", samples + "MR_small.dcm"}, 64, "--preset"},
        {{"--preset", "lung", "--width", "5", samples + "MR_small.dcm"}, 64, "exclude"},
        {{"--bogus", samples + "MR_small.dcm"}, 64, "Unknown option 'bogus'"},
        // Option forms: "--name=value" as well as "--name value".
        {{"--zoom=15", "--pan=-3,-4", "--png", out + "a.png", samples + "MR_small.dcm"}, 0, ""},
        {{"--preset=bone", "--png=" + out + "b.png", samples + "MR_small.dcm"}, 0, ""},
        {{"--level", "-700", "--png", out + "c.png", samples + "MR_small.dcm"}, 0, ""},
        {{"--zoom=", samples + "MR_small.dcm"}, 64, "--zoom needs an integer"},
        {{"--png=", samples + "MR_small.dcm"}, 64, "--png needs OUT"},
        {{"--png"}, 64, "Missing value after '--png'"},
        // Patterns and outputs.
        {{"--png", out + "x.png", samples + "MR_small.dcm", samples + "CT_small.dcm"},
         64,
         "--png needs %n or %i when several FILEs are given"},
        {{"--raw", out + "%n.raw", samples + "MR_small.dcm",
          samples + "../dicom-samples/MR_small.dcm"},
         64,
         "would write " + out.toStdString() + "MR_small.raw twice"},
        {{"--png", out + "%q.png", samples + "MR_small.dcm"}, 64, "not %n, %i, %f or %%"},
        {{"--info", "--raw", "-", samples + "MR_small.dcm"}, 64, "only one of --info"},
        {{"--png", "-", "--raw", "-", samples + "MR_small.dcm"}, 64, "only one of --info"},
        // Images back to back on standard output could not be told apart.
        {{"--raw", "-", samples + "MR_small.dcm", samples + "CT_small.dcm"},
         64,
         "--raw - writes one image"},
        {{"--raw", out + "o", "--png", out + "o", samples + "MR_small.dcm"},
         64,
         "--raw and --png would both write " + out.toStdString() + "o"},
        // Write failures: the reason, status 73, and the run stops.
        {{"--raw", out + "none/x.raw", samples + "MR_small.dcm"},
         73,
         "cannot write " + out.toStdString() + "none/x.raw: No such file or directory"},
        {{"--png", "/dev/full", samples + "MR_small.dcm"},
         73,
         "cannot write /dev/full: not a regular file"},
        {{"--raw", out + "a.png/x.raw", samples + "MR_small.dcm"}, 73, "Not a directory"},
        // A file that cannot be loaded does not hide a later write failure.
        {{"--raw", out + "%n/x.raw", samples + "MR_truncated.dcm", samples + "MR_small.dcm"},
         73,
         "cannot write " + out.toStdString() + "MR_small/x.raw: No such file or directory"},
        // The first file that fails decides; later files are still rendered.
        {{"--raw", out + "%i.raw", samples + "MR_truncated.dcm", samples + "rtplan.dcm",
          samples + "MR_small.dcm"},
         1,
         (samples + "rtplan.dcm: holds no image (Missing attribute)").toStdString()},
    };
    for (const auto& c : cases) {
        const ToolRun run = RenderTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromStdString(c.errorPart)))
            << c.arguments.join(' ').toStdString() << ": " << run.errors.toStdString();
    }
    // %i is the place of the FILE in the argument list, counted from 1. The last row fails on
    // files 1 and 2 and still writes the third as 3.raw, so failed files keep their numbers.
    EXPECT_TRUE(std::filesystem::exists(dir / "3.raw")) << "the run went on after failed files";
}

// The renderer never replaces a FILE or a thing that is not a regular file, whatever path names
// it: each run is refused with status 73 before anything is written, and every file in the
// folder keeps its bytes.
TEST(RenderTool, OutputsNeverReplaceAFile) {
    fixtures::TempDir dir;
    const std::string sample = fixtures::ReadBytes(fixtures::SamplesDir() / "MR_small.dcm");
    // The names a and a1 are chosen for the pattern %n%i: the first FILE, a, gives the output a1,
    // which is the second FILE. An output therefore has to be compared with the whole list of
    // inputs and not just with the file it is made from.
    for (const char* name : {"in.dcm", "a", "a1"})
        fixtures::WriteBytes(dir / name, sample);
    std::filesystem::create_symlink(dir / "in.dcm", dir / "link.raw");
    // A FIFO opened for writing waits until some reader opens it, and no reader exists here. The
    // tool must find out what kind of file it is before it opens it.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const QString in = PathText(dir / "in.dcm");
    // Two outputs that meet through different spellings end with status 73 here, while the same
    // spelling given twice is a usage error with status 64 in the test of exit statuses.
    const struct {
        QStringList arguments;
        std::string errorPart;
    } cases[] = {
        {{"--raw", in, in}, "cannot write " + in.toStdString() + ": it is the FILE"},
        {{"--png", PathText(dir / "%n.dcm"), in}, "it is the FILE"},
        {{"--raw", PathText(dir.path()) + "/../" + dir.path().filename().c_str() + "/in.dcm", in},
         "it is the FILE"},
        {{"--raw", PathText(dir / "link.raw"), in}, "it is the FILE"},
        // The output of the first FILE is the second FILE.
        {{"--raw", PathText(dir / "%n%i"), PathText(dir / "a"), PathText(dir / "a1")},
         "it is the FILE"},
        {{"--raw", PathText(dir / "o"), "--png",
          PathText(dir / "../") + dir.path().filename().c_str() + "/o", in},
         "it is another output"},
        // A FIFO would block the run for good.
        {{"--raw", PathText(dir / "fifo"), in}, "not a regular file"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RenderTool(c.arguments);
        EXPECT_EQ(run.exitCode, 73) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromStdString(c.errorPart)))
            << c.arguments.join(' ').toStdString() << ": " << run.errors.toStdString();
        // The later cases use the same inputs, so their bytes are checked after each run and not
        // once at the end.
        for (const char* name : {"in.dcm", "a", "a1"})
            EXPECT_EQ(fixtures::ReadBytes(dir / name), sample) << name;
        // The raw and picture outputs both lead to o. Its absence shows that the clash is found
        // before the first of the two is written.
        EXPECT_FALSE(std::filesystem::exists(dir / "o"));
        // The five entries are in.dcm, a, a1, link.raw and fifo. A sixth would be an output or a
        // temporary file left behind by a refused run.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5);
    }
}

// An output that cannot be written whole (here a file size limit, as a full disk) is not written
// at all: an earlier file of that name keeps its bytes and no temporary file is left.
TEST(RenderTool, OutputIsWrittenWholeOrNotAtAll) {
    fixtures::TempDir dir;
    fixtures::WriteBytes(dir / "out.raw", "earlier");
    // 20 blocks of the shell's ulimit (512 or 1024 bytes) are below the 32 KiB of the image.
    QProcess process;
    // Going over the limit raises SIGXFSZ, which ends a process by default. The shell ignores it,
    // and an ignored signal stays ignored across exec, so the write in the tool fails with an
    // error it can report. After the script text, the first argument becomes $0, the tool, and the
    // rest become "$@". The limit is 10240 or 20480 bytes, against 128 x 128 x 2 = 32768 for the
    // samples.
    process.start("/bin/sh",
                  {"-c", "trap '' XFSZ; ulimit -f 20; exec \"$0\" \"$@\"", TAVIMO_RENDER_PATH,
                   "--raw", PathText(dir / "out.raw"), Sample("CT_small.dcm")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 73);
    // This is the system's English text for EFBIG, so the check shows that the reason of the
    // failed write reaches the message.
    EXPECT_TRUE(process.readAllStandardError().contains("File too large"));
    EXPECT_EQ(fixtures::ReadBytes(dir / "out.raw"), "earlier");
    // The one entry is out.raw itself; a temporary file that was not removed would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Colour: --raw writes R, G, B bytes, which are the colours the decoded values stand for, and
// --png draws them as they are through the same zoom, pan and nearest-pixel stretch, whatever
// the window.
TEST(RenderTool, ColourPicturesShowThePixelsAsStored) {
    SKIP_WITHOUT_SAMPLES();
    // Three of the views carry options that a grey image would answer to or that move the picture.
    // The preset and the level must leave the colours alone, while zoom and pan must act as they
    // do for grey images.
    const struct {
        const char* file;
        QStringList view;
        int zoom;
        int panX;
        int panY;
        int tolerance; // the toolkit's 8-bit YBR conversion truncates
    } cases[] = {
        {"color-pl.dcm", {"--preset", "bone"}, 10, 0, 0, 0},
        {"OT-PAL-8-face.dcm", {"--zoom", "15", "--pan", "-200,-100"}, 15, -200, -100, 0},
        {"SC_ybr_full_uncompressed.dcm", {"--zoom", "30", "--level", "5"}, 30, 0, 0, 2},
        {"gdcm-US-ALOKA-16.dcm", {"--zoom", "4"}, 4, 0, 0, 0},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto png = dir / "picture.png";
        const auto raw = dir / "pixels.raw";
        const auto path = fixtures::SamplesDir() / c.file;
        QStringList arguments{"--png", QString::fromStdString(png.string()), "--raw",
                              QString::fromStdString(raw.string())};
        arguments << c.view << QString::fromStdString(path.string());
        const ToolRun run = RenderTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const std::vector<fixtures::Rgb> pixels = ReadRawRgb(raw);
        EXPECT_TRUE(fixtures::NearRgb(pixels, fixtures::DecodedReferenceRgb(path), c.tolerance));
        // Colour samples need not be square, so rows and columns are read from the file itself and
        // not derived from the pixel count as in the grey test.
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(path.c_str()).good());
        Uint16 rows = 0, columns = 0;
        file.getDataset()->findAndGetUint16(DCM_Rows, rows);
        file.getDataset()->findAndGetUint16(DCM_Columns, columns);
        // Widening to size_t first keeps the product out of int arithmetic. The equality also
        // guards the indexing below, which uses columns as the row stride.
        ASSERT_EQ(pixels.size(), size_t{rows} * columns);
        const QImage picture(QString::fromStdString(png.string()));
        // Width and height are zoomed on their own and rounded down. The 640x480 image at zoom 4
        // becomes 256x192, so screen position (201, 180) shows column 201 * 640 / 256 = 502 of row
        // 180 * 480 / 192 = 450.
        const int zoomedWidth = c.zoom * columns / 10;
        const int zoomedHeight = c.zoom * rows / 10;
        int compared = 0;
        for (int y = 0; y < 512; y += 3) {
            for (int x = 0; x < 512; x += 3) {
                const QRgb drawn = picture.pixel(x, y);
                // Long texts may run past the fixed header block, so pixels are left out by their
                // drawn colour within the text rows. Masking whole areas would hide more of the
                // image than needed.
                if (TextPixel(picture, x, y))
                    continue;
                const int sx = x - c.panX;
                const int sy = y - c.panY;
                fixtures::Rgb expected;
                if (sx >= 0 && sy >= 0 && sx < zoomedWidth && sy < zoomedHeight)
                    expected = pixels[size_t(sy * rows / zoomedHeight) * columns +
                                      size_t(sx * columns / zoomedWidth)];
                ASSERT_EQ((fixtures::Rgb{qRed(drawn), qGreen(drawn), qBlue(drawn)}), expected)
                    << x << "," << y;
                ++compared;
            }
        }
        EXPECT_GT(compared, 20000);
    }
}

// Parts that span several lines also fix the order of those lines. The closing line break keeps a
// value from matching the start of a longer one, as "windowCenter: 0" would match "windowCenter:
// 0.5".
TEST(RenderTool, InfoPrintsTheRecord) {
    SKIP_WITHOUT_SAMPLES();
    const struct {
        const char* file;
        QStringList parts;
    } cases[] = {
        {"chrFren.dcm",
         {"patientName: Buc^Jérôme\n", "windowCenter: 0\n",
          "size: 32x32\ninverted: 0\ncolour: 0\nphotometric: MONOCHROME2\n"}},
        {"examples_ybr_color.dcm",
         {"size: 320x240\ninverted: 0\ncolour: 1\nphotometric: YBR_FULL_422\n"}},
        {"gdcm-US-ALOKA-16.dcm",
         {"size: 640x480\ninverted: 0\ncolour: 1\nphotometric: PALETTE COLOR\n"}},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.start(
            TAVIMO_RENDER_PATH,
            {"--info", QString::fromStdString((fixtures::SamplesDir() / c.file).string())});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << c.file;
        // The patient name has letters outside ASCII, so the bytes are read as UTF-8 before they
        // are compared.
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& part : c.parts)
            EXPECT_TRUE(out.contains(part)) << out.toStdString();
    }
}

// The first stored window is printed as the file gives it, beyond 16 bits and with decimals.
TEST(RenderTool, InfoPrintsTheStoredWindowAsTheFileGivesIt) {
    fixtures::TempDir dir;
    fixtures::ImageSpec spec = fixtures::Ct12Bit(4, 4, std::vector<int32_t>(16, 100));
    // A backslash separates the values of a DICOM attribute, so the first window is 40000 with
    // 80000.5 and the second is -5 with 10. The center is too large for a signed 16-bit number and
    // the width for an unsigned one, so storing either in such a type would change what is
    // printed.
    spec.attributes = {{DCM_WindowCenter, "40000\\-5"}, {DCM_WindowWidth, "80000.5\\10"}};
    fixtures::WriteFile(spec, dir / "wide.dcm");
    QProcess process;
    process.start(TAVIMO_RENDER_PATH,
                  {"--info", QString::fromStdString((dir / "wide.dcm").string())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput())
                    .contains("windowCenter: 40000\nwindowWidth: 80000.5\n"));
}

// A file named in bytes that are not UTF-8 opens, and its namesake whose name is the UTF-8 form
// of U+FFFD stays apart: each path opens the file it names.
// --frame N takes frame N (from 1); --info counts the frames.
TEST(RenderTool, FrameOptionTakesThatFrame) {
    fixtures::TempDir dir;
    // A frame has 2 x 3 = 6 pixels, so frame 2 is made of the values 6 to 11, the range compared
    // below. RLE is lossless, which allows an exact comparison after decoding.
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 3, {});
    spec.frames = 3;
    spec.values = fixtures::Ramp(spec, 5);
    const auto file = QString::fromStdString((dir / "three.dcm").string());
    fixtures::WriteFile(spec, dir / "three.dcm", EXS_RLELossless);
    const auto raw = QString::fromStdString((dir / "frame.raw").string());
    QProcess process;
    process.start(TAVIMO_RENDER_PATH, {"--info", "--frame", "2", "--raw", raw, file});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains("\nframes: 3\n"));
    EXPECT_EQ(ReadRaw(dir / "frame.raw"),
              std::vector<uint16_t>(spec.values.begin() + 6, spec.values.begin() + 12));
    // A frame past the end depends on the file and gives status 2, as a file without an image
    // does. Frame 0 is wrong for any file, because counting starts at 1, and is a usage error with
    // status 64.
    const ToolRun beyond = RenderTool({"--frame", "4", file});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_TRUE(beyond.errors.contains(file + ": has no frame 4 (3 in the file)"))
        << beyond.errors.toStdString();
    EXPECT_EQ(RenderTool({"--frame", "0", file}).exitCode, 64);
}

TEST(RenderTool, NamesThatAreNotUtf8OpenTheFileTheyName) {
    fixtures::TempDir dir;
    // The name \xff.dcm is not valid UTF-8, and a decoder that replaces bad bytes turns it into
    // the third name here. A tool that passed paths through such a step would open the third file
    // and print Real^FFFD where Byte^FF is expected, so each file has its own patient name.
    const struct {
        std::string name;
        std::string patient;
    } files[] = {
        {"caf\xe9", "Latin^One"}, {"\xff.dcm", "Byte^FF"}, {"\xef\xbf\xbd.dcm", "Real^FFFD"}};
    for (const auto& file : files) {
        fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 2, {1, 2, 3, 4});
        spec.attributes.push_back({DCM_PatientName, file.patient});
        fixtures::WriteFile(spec, dir / file.name);
    }
    // The runs start after the loop above has written all the files, so the namesake exists when
    // \xff.dcm is asked for and opening the wrong one would show.
    for (const auto& file : files) {
        // The path goes to the tool as bytes, through the shell.
        const std::string command =
            std::string("'") + TAVIMO_RENDER_PATH + "' --info '" + (dir / file.name).string() + "'";
        // QProcess takes its arguments as QString, which cannot carry arbitrary bytes, hence the
        // shell. The single quotes protect the path as long as it contains no single quote itself.
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        // The output is read to its end before pclose, so the tool does not meet a closed pipe
        // while it still writes. pclose then returns the wait status, which is 0 for a normal exit
        // with status 0.
        for (int c; (c = std::fgetc(pipe)) != EOF;)
            out += static_cast<char>(c);
        EXPECT_EQ(pclose(pipe), 0) << file.patient;
        EXPECT_NE(out.find("patientName: " + file.patient + "\n"), std::string::npos) << out;
    }
}

// The three outputs are asked for in one run: the records go to standard output, and the patterns
// give each FILE its own picture and raw file. %n drops the extension, so MR_small.dcm gives
// MR_small, while the ankle file has none and keeps its full name.
TEST(RenderTool, BatchWritesOneOutputPerFile) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    const QStringList files{Sample("MR_small.dcm"), Sample("CT_small.dcm"),
                            Sample("CT-MONO2-16-ankle")};
    const ToolRun run = RenderTool(QStringList{"--info", "--png", PathText(dir / "%i-%n.png"),
                                               "--raw", PathText(dir / "%n.raw")} +
                                   files);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const struct {
        const char* png;
        const char* raw;
        qsizetype rawBytes;
    } outputs[] = {{"1-MR_small.png", "MR_small.raw", 64 * 64 * 2},
                   {"2-CT_small.png", "CT_small.raw", 128 * 128 * 2},
                   {"3-CT-MONO2-16-ankle.png", "CT-MONO2-16-ankle.raw", 512 * 512 * 2}};
    for (const auto& output : outputs) {
        // The pictures are all 512x512, the default viewport, whatever the size of the image. The
        // raw files follow the image instead, with two bytes for each pixel: 64 x 64 x 2 = 8192
        // for the first.
        EXPECT_EQ(QImage(PathText(dir / output.png)).size(), QSize(512, 512)) << output.png;
        EXPECT_EQ(std::filesystem::file_size(dir / output.raw), size_t(output.rawBytes));
    }
    const QString info = QString::fromUtf8(run.output);
    // A record starts with its "file: " line, so "size: " comes after a line break in each of the
    // three. The first record must open the output, with nothing printed before it.
    EXPECT_EQ(info.count("\nsize: "), 3);
    EXPECT_TRUE(info.startsWith("file: " + files[0] + "\n")) << info.toStdString();
    EXPECT_TRUE(info.contains("file: " + files[2] + "\n"));
}

// The raw file written first is the reference for the run with a dash. Equal bytes mean that no
// message or line break is mixed into the data on standard output.
TEST(RenderTool, DashWritesToStandardOutput) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    ASSERT_EQ(RenderTool({"--raw", PathText(dir / "f.raw"), Sample("MR_small.dcm")}).exitCode, 0);
    std::ifstream in(dir / "f.raw", std::ios::binary);
    // This iterator reads the bytes as they are. The formatted one would skip those that look like
    // white space and shorten the samples.
    const std::string fileBytes(std::istreambuf_iterator<char>(in), {});
    const ToolRun raw = RenderTool({"--raw", "-", Sample("MR_small.dcm")});
    EXPECT_EQ(raw.exitCode, 0);
    EXPECT_EQ(raw.output.toStdString(), fileBytes);
    const ToolRun png = RenderTool({"--png", "-", Sample("MR_small.dcm")});
    EXPECT_EQ(png.exitCode, 0);
    EXPECT_EQ(QImage::fromData(png.output, "PNG").size(), QSize(512, 512));
}

// Writes to /dev/full fail with "no space left". Output as short as that of --version can sit in a
// buffer until it is flushed, so the failure may show only at the end, and the tool has to check
// that step before it returns 0.
TEST(RenderTool, FailedWriteToStandardOutputIsAnError) {
    SKIP_WITHOUT_SAMPLES();
    for (const QStringList& arguments :
         {QStringList{"--info", Sample("MR_small.dcm")},
          QStringList{"--raw", "-", Sample("MR_small.dcm")}, QStringList{"--version"}}) {
        const ToolRun run = RenderTool(arguments, "/dev/full");
        EXPECT_EQ(run.exitCode, 73) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains("cannot write standard output"))
            << run.errors.toStdString();
    }
}

// Without a display, a platform or a runtime folder, every output is written and nothing is
// said beyond what was asked (Qt's note about the runtime folder included).
TEST(RenderTool, OutputsNeedNoDisplayAndSayNothingElse) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    // The variables are removed from a copy of the environment, so the other tests keep theirs.
    // The copy has to be set before start(), which hands it to the new process.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        bare.remove(name);
    // The first run draws nothing and the second draws a picture with its texts, so both ways
    // through the tool are tried without a display.
    for (const QStringList& outputs : {QStringList{"--info", "--raw", PathText(dir / "s.raw")},
                                       QStringList{"--png", PathText(dir / "s.png")}}) {
        QProcess process;
        process.setProcessEnvironment(bare);
        process.start(TAVIMO_RENDER_PATH, outputs + QStringList{Sample("CT_small.dcm")});
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardError().toStdString(), "")
            << outputs.front().toStdString();
    }
    EXPECT_EQ(QImage(PathText(dir / "s.png")).size(), QSize(512, 512));
}

// The toolkit warns about many files that load well; by default none of it shows, and every
// sample that loads leaves standard error empty. --verbose shows the toolkit's warnings.
TEST(RenderTool, LoadedFilesPrintNothingOnStandardErrorUnlessVerbose) {
    SKIP_WITHOUT_SAMPLES();
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures::SamplesDir())) {
        // Tables and notes lie beside the samples and are not images.
        if (entry.path().extension() == ".tsv" || entry.path().extension() == ".md")
            continue;
        const ToolRun run = RenderTool({"--info", PathText(entry.path())}, "/dev/null");
        // Some samples are meant to fail and should then print a message, so they are left out.
        // The count after the loop keeps the test from passing when hardly anything loads.
        if (run.exitCode != 0)
            continue;
        ++loaded;
        EXPECT_EQ(run.errors.toStdString(), "") << entry.path();
    }
    EXPECT_GT(loaded, 40);
    // The toolkit's warning about a Modality LUT beside a rescale, which it uses.
    const QString file = Sample("CR-ModalitySequenceLUT.dcm");
    EXPECT_EQ(RenderTool({"--info", file}, "/dev/null").errors, "");
    for (const char* verbose : {"-v", "--verbose"}) {
        // The same file was silent in the run above, so the warning can come from the verbose
        // option alone. "W: " is the prefix that DCMTK's logger gives to warnings.
        const ToolRun run = RenderTool({verbose, "--info", file}, "/dev/null");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.errors.startsWith("W: ")) << run.errors.toStdString();
    }
}

TEST(RenderTool, HelpAndVersion) {
    const ToolRun help = RenderTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // One part stands for each section of the help: an output option, the two name patterns and
    // the exit statuses.
    for (const char* part : {"--png <OUT>", "%n", "%i", "73 an output could not be"})
        EXPECT_TRUE(help.output.contains(part)) << part;
    const ToolRun version = RenderTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.output.startsWith("tavimo-render ")) << version.output.toStdString();
}

// --rotate, --flip and --invert draw the picture the unturned one turned as Qt turns it.
TEST(RenderTool, TurnedPicturesAreTheImageTurned) {
    fixtures::TempDir dir;
    std::vector<int32_t> values;
    // The values rise by 3 along a row and by 1 down a column, and the image is twice as wide as
    // high, so a wrong turn or swapped sides changes the picture. They run from 1024 to 1244,
    // which is 0 to 220 HU, inside the window of 0 to 256, so no part is clipped to one level.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            values.push_back(1024 + 3 * x + y);
    fixtures::WriteFile(fixtures::Ct12Bit(32, 64, values), dir / "ramp.dcm");
    const QStringList window{"--level", "128", "--width", "256", PathText(dir / "ramp.dcm")};
    ASSERT_EQ(RenderTool(QStringList{"--png", PathText(dir / "plain.png")} + window).exitCode, 0);
    const QImage plain = QImage(PathText(dir / "plain.png")).copy(0, 0, 64, 32);
    // The rotation comes before the flip. Flipping first and then turning by 270 degrees gives
    // another picture, so the second case fixes that order.
    const struct {
        QStringList options;
        QImage expected;
    } cases[] = {
        {{"--rotate", "90"}, plain.transformed(QTransform().rotate(90))},
        {{"--rotate", "270", "--flip", "h"},
         plain.transformed(QTransform().rotate(270)).mirrored(true, false)},
        {{"--flip", "v"}, plain.mirrored(false, true)},
    };
    for (const auto& c : cases) {
        const QString out = PathText(dir / "turned.png");
        ASSERT_EQ(RenderTool(c.options + QStringList{"--png", out} + window).exitCode, 0);
        const QImage turned(out);
        // A quarter turn makes the 64x32 image 32x64, so the cut takes its size from the expected
        // picture. QImage counts pictures of different formats as unequal, hence the conversion.
        EXPECT_EQ(turned.copy(0, 0, c.expected.width(), c.expected.height()),
                  c.expected.convertToFormat(turned.format()))
            << c.options.join(' ').toStdString();
    }
    ASSERT_EQ(
        RenderTool(QStringList{"--invert", "--png", PathText(dir / "inv.png")} + window).exitCode,
        0);
    const QImage inverted(PathText(dir / "inv.png"));
    // Pixel (10, 10) is 3 * 10 + 10 = 40 HU, near level 40 in this window, so its inverted level
    // is near 215.
    EXPECT_EQ(qGray(inverted.pixel(10, 10)), 255 - qGray(plain.pixel(10, 10)));
    for (const QStringList& bad :
         {QStringList{"--rotate", "45"}, QStringList{"--flip", "x"},
          QStringList{"--roi", "circle:1,2,3,4"}, QStringList{"--roi", "rect:1,2,0,4"},
          QStringList{"--roi", "rect:1,2,3"}}) {
        // The first word of each bad list is the option, which the message has to name. The
        // regions fail by an unknown shape, a width of 0 and a missing fourth number.
        const ToolRun run = RenderTool(bad + window);
        EXPECT_EQ(run.exitCode, 64) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(bad[0])) << run.errors.toStdString();
    }
}

// --roi prints what the viewer shows beside the region: its area on its basis, then the
// statistics of the modality values of the pixels inside.
TEST(RenderTool, RoiPrintsAreaAndStatisticsWithTheirBasis) {
    fixtures::TempDir dir;
    std::vector<int32_t> values;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            values.push_back(1024 + x); // x HU
    fixtures::ImageSpec spec = fixtures::Ct12Bit(100, 100, values);
    // The spacings are 0.5 and 0.25 mm, so a pixel covers 0.125 mm². The rectangle starts at
    // column 10 and is 10 wide and 100 high: 1000 pixels make 125.00 mm².
    spec.attributes.push_back({DCM_PixelSpacing, "0.5\\0.25"});
    fixtures::WriteFile(spec, dir / "ct.dcm");
    // The second file has the same pixels but only a spacing measured at the detector, so the area
    // must name that basis: 50 x 50 x 0.04 = 100.00 mm².
    fixtures::ImageSpec detector = fixtures::Ct12Bit(100, 100, values);
    detector.attributes.push_back({DCM_ImagerPixelSpacing, "0.2\\0.2"});
    fixtures::WriteFile(detector, dir / "detector.dcm");
    const ToolRun run = RenderTool(
        {"--roi", "rect:10,0,10,100", "--roi", "ellipse:0,0,100,100", PathText(dir / "ct.dcm")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Columns 10..19: mean 14.5, deviation sqrt(8.25).
    EXPECT_EQ(QString::fromUtf8(run.output),
              "roi: rect:10,0,10,100\n"
              "Area 125.00 mm\u00B2 (Pixel Spacing)\n"
              "Mean 14.5 HU  SD 2.9\n"
              "Min 10  Max 19  (1000 px)\n"
              "roi: ellipse:0,0,100,100\n"
              "Area 981.75 mm\u00B2 (Pixel Spacing)\n"
              "Mean 49.5 HU  SD 25.0\n" // a disc: radius / 2
              "Min 0  Max 99  (7860 px)\n")
        << run.output.toStdString();
    const ToolRun atDetector =
        RenderTool({"--roi", "rect:0,0,50,50", PathText(dir / "detector.dcm")});
    EXPECT_TRUE(QString::fromUtf8(atDetector.output).contains("Area 100.00 mm\u00B2 (at detector)"))
        << atDetector.output.toStdString();
}
