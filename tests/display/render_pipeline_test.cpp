// tavimo-render in pipelines: pictures at the image's own size or fitted into a box, without
// texts unless asked, every frame, other formats and depths, standard input, JSON records.
#include "tests/display/RenderToolRun.h"
#include "tests/support/BrokenFiles.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The gray levels of a picture as 0..top, row-major.
std::vector<int> Levels(const QImage& picture) {
    // Only Format_Grayscale16 is read as 16-bit words. Other formats go through qGray, which
    // yields 0..255, so the picture's format decides the scale of the result, and callers must
    // compare pictures of like depth. For a pixel with equal channels qGray gives back that
    // channel value exactly, which lets gray pictures stored as colour be compared too.
    std::vector<int> levels;
    // Rows are fetched through constScanLine because QImage may pad the end of a row, so the pixel
    // data cannot be taken as one block of width times height.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            levels.push_back(picture.format() == QImage::Format_Grayscale16
                                 ? reinterpret_cast<const uint16_t*>(picture.constScanLine(y))[x]
                                 : qGray(picture.pixel(x, y)));
    return levels;
}

// Each line of text parsed as a JSON object.
std::vector<QJsonObject> JsonLines(const QByteArray& text) {
    std::vector<QJsonObject> objects;
    // Splitting text that ends in a newline yields an empty last piece, which the check below
    // skips. Blank lines elsewhere are passed over in the same way.
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // The check does not stop the function. A line that fails to parse still adds an object,
        // an empty one, so the count stays that of the non-empty lines and indexes keep matching
        // them.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        objects.push_back(document.object());
    }
    return objects;
}

} // namespace

// At --size native each picture pixel is the windowed sample under it, exactly, for every way of
// choosing the window; no text or marker is drawn unless --text asks.
TEST(RenderPipeline, NativePicturesAreTheWindowedSamples) {
    SKIP_WITHOUT_SAMPLES();
    // Level and width repeat what the options should resolve to, so a preset, a stored window and
    // a computed span are checked against fixed numbers. For the span case the width is 1167 + 896
    // = 2063 and the level floor((-896 + 1167 + 1) / 2) = 136.
    const struct {
        const char* file;
        QStringList options;
        double level;
        double width;
        // White's level: 255 for 8-bit pictures, 65535 with --depth 16. It also selects the
        // picture format expected below.
        int top;
        // Set for the files whose lowest values are shown white. Their expected levels are
        // mirrored to top - level.
        bool inverted;
    } cases[] = {
        {"CT_small.dcm", {"--level", "40.5", "--width", "350.5"}, 40.5, 350.5, 255, false},
        {"CT_small.dcm", {"--preset", "bone"}, 100, 2000, 255, false},
        // No stored window: the span of the values, -896..1167.
        {"CT_small.dcm", {"--minmax", "--depth", "16"}, 136, 2063, 65535, false},
        {"CR-MONO1-10-chest", {"--window", "1"}, 550, 1024, 255, true},
        {"CR-MONO1-10-chest", {"--window", "1", "--depth", "16"}, 550, 1024, 65535, true},
        {"MR_small.dcm",
         {"--level", "1624", "--width", "1600", "--depth", "16"},
         1624,
         1600,
         65535,
         false},
    };
    // The cases share one directory and write to the same two names, so each run replaces the
    // files of the run before.
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (" " + c.options.join(' ')).toStdString());
        const auto png = dir / "native.png";
        const auto raw = dir / "samples.raw";
        // One run writes both the picture and the raw samples, so the two come from the same file
        // and frame and can be compared index by index.
        const ToolRun run = RenderTool(QStringList{"--size", "native", "--png", PathText(png),
                                                   "--raw", PathText(raw), Sample(c.file)} +
                                       c.options);
        // This has to stop the test: after a failed run the files read below could still be those
        // of the previous case.
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const std::vector<uint16_t> samples = ReadRaw(raw);
        const QImage picture(PathText(png));
        ASSERT_EQ(size_t(picture.width()) * size_t(picture.height()), samples.size());
        // The format is checked apart from the levels because Levels takes its scale from it. A
        // 16-bit case delivered as 8 bits would otherwise show up only as a long list of unequal
        // numbers.
        EXPECT_EQ(picture.format(),
                  c.top == 255 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16);
        std::vector<int> expected;
        for (uint16_t sample : samples) {
            // The window is applied to the sample first and the result mirrored afterwards, so an
            // inverted 8-bit level of 100 is expected as 255 - 100 = 155.
            const int level = WindowedLevel(sample, c.level, c.width, c.top);
            expected.push_back(c.inverted ? c.top - level : level);
        }
        // Comparing whole vectors covers length, order and value at once, with no tolerance.
        EXPECT_EQ(Levels(picture), expected);
    }
}

// --rotate, --flip and --invert turn native pictures as the screen does: each equals the
// unturned picture turned by Qt's own transforms, at 8 and 16 bits.
TEST(RenderPipeline, NativePicturesTurnAsTheScreen) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    // Renders MR_small.dcm with a fixed window plus the given options. The picture is loaded into
    // memory before the lambda returns, so the next call may overwrite turned.png while earlier
    // results stay valid.
    const auto render = [&](const QStringList& options) {
        const auto png = dir / "turned.png";
        const ToolRun run = RenderTool(QStringList{"--size", "native", "--preset", "bone", "--png",
                                                   PathText(png), Sample("MR_small.dcm")} +
                                       options);
        // A fatal assertion cannot be used here, as it returns without a value and this lambda
        // returns a picture. A failed run is recorded and the test goes on.
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return QImage(PathText(png));
    };
    // The empty list stands for the default depth of 8 bits. The unturned picture is rendered anew
    // for each depth, so both sides of a comparison have the same depth.
    for (const QStringList& depth : {QStringList{}, QStringList{"--depth", "16"}}) {
        const QImage plain = render(depth);
        ASSERT_FALSE(plain.isNull());
        // Inverting works in place, so it is done on a copy. QImage shares pixels until one side
        // is written, which leaves plain untouched for the other cases.
        QImage inverted = plain;
        inverted.invertPixels();
        // Rotation comes before flipping, and the order matters. Turned by 270 degrees, the top
        // left pixel goes to the bottom left, and the horizontal flip then takes it to the bottom
        // right. Flipping first would bring it back to the top left.
        const struct {
            QStringList options;
            QImage expected;
        } cases[] = {
            {{"--rotate", "90"}, plain.transformed(QTransform().rotate(90))},
            {{"--rotate", "270", "--flip", "h"},
             plain.transformed(QTransform().rotate(270)).mirrored(true, false)},
            {{"--flip", "v", "--invert"}, inverted.mirrored(false, true)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE((depth + c.options).join(' ').toStdString());
            const QImage turned = render(c.options + depth);
            EXPECT_EQ(turned.size(), c.expected.size());
            // MR_small.dcm is 64x64, so a quarter turn leaves the size unchanged and only the
            // levels show whether and which way the picture was turned.
            EXPECT_EQ(Levels(turned), Levels(c.expected));
        }
    }
}

// Texts: the viewport picture keeps them, --no-text leaves every pixel to the image, and at
// --size native or WxH they are drawn only with --text. WxH keeps the aspect ratio.
TEST(RenderPipeline, TextsAndSizes) {
    SKIP_WITHOUT_SAMPLES();
    // The sizes follow from fitting the 440x440 image into the box by the tighter side: 300x100
    // allows 100x100, and 1000x600 enlarges it to 600x600. Without --size the picture is the
    // 512x512 viewport.
    const struct {
        QStringList options;
        QSize size;
        bool texts;
    } cases[] = {
        {{}, {512, 512}, true},
        {{"--no-text"}, {512, 512}, false},
        {{"--size", "native"}, {440, 440}, false},
        {{"--size", "native", "--text"}, {440, 440}, true},
        {{"--size", "300x100"}, {100, 100}, false},
        {{"--size", "1000x600", "--text"}, {600, 600}, true},
    };
    fixtures::TempDir dir;
    // A picture holds texts where it differs from the same picture drawn with --no-text.
    auto picture = [&](const QStringList& options) {
        const auto png = dir / "picture.png";
        const ToolRun run = RenderTool(QStringList{"--png", PathText(png), "--preset", "default",
                                                   Sample("CR-MONO1-10-chest")} +
                                       options);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // QImage's comparison also takes the pixel format into account. Bringing both pictures to
        // RGB32 makes a difference mean different pixels, not a file stored as gray in one case
        // and as colour in the other.
        return QImage(PathText(png)).convertToFormat(QImage::Format_RGB32);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QImage drawn = picture(c.options);
        EXPECT_EQ(drawn.size(), c.size);
        // The reference uses the same size options with --no-text added. Both text options are
        // removed first, because the tool refuses --text together with --no-text.
        QStringList bare = c.options;
        bare.removeAll("--text");
        bare.removeAll("--no-text");
        // The picture without texts is rendered to the same path, which is fine because drawn is
        // already in memory.
        EXPECT_EQ(drawn != picture(bare + QStringList{"--no-text"}), c.texts);
    }
    // Without texts the viewport picture is the stretched image and black, nothing else.
    const auto png = dir / "picture.png";
    // The raw samples are written by the same run as the picture and serve as the source of the
    // expected pixels below.
    const auto raw = dir / "samples.raw";
    ASSERT_EQ(RenderTool({"--no-text", "--png", PathText(png), "--raw", PathText(raw), "--zoom",
                          "20", Sample("MR_small.dcm")})
                  .exitCode,
              0);
    const std::vector<uint16_t> samples = ReadRaw(raw);
    const QImage shown(PathText(png));
    // At this zoom a sample covers 2x2 pixels, so the 64x64 image fills the top left 128x128 and
    // the rest must be 0. Pixel (5, 3) shows sample (3 / 2) * 64 + 5 / 2 = 66, by integer
    // division. No window option is given, so level -700 and width 1600 are what the tool must
    // choose for this file itself.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(qGray(shown.pixel(x, y)),
                      x < 128 && y < 128 ? WindowedLevel(samples[(y / 2) * 64 + x / 2], -700, 1600)
                                         : 0)
                << x << "," << y;
}

// Overlay planes are drawn at every size unless --no-overlays.
TEST(RenderPipeline, OverlaysUnlessLeftOut) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    const auto png = dir / "picture.png";
    for (const QStringList& options :
         {QStringList{}, QStringList{"--size", "native"}, QStringList{"--size", "400x400"}}) {
        // Both runs use the same file and size, so the option is the only thing that can account
        // for a change in the magenta count.
        for (const bool leftOut : {false, true}) {
            SCOPED_TRACE(options.join(' ').toStdString() + (leftOut ? " --no-overlays" : ""));
            QStringList arguments =
                QStringList{"--png", PathText(png), Sample("MR-SIEMENS-DICOM-WithOverlays.dcm")} +
                options;
            if (leftOut)
                arguments << "--no-overlays";
            ASSERT_EQ(RenderTool(arguments).exitCode, 0);
            const QImage picture(PathText(png));
            // Overlay pixels are recognised by their colour, pure magenta, which a gray image
            // cannot contain. The alpha byte is masked off before comparing, since pixel() returns
            // it in the top bits.
            int magenta = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    magenta += (picture.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
            // More than 50 such pixels count as an overlay being drawn. The number is printed on
            // failure to show how far off it was.
            EXPECT_EQ(magenta > 50, !leftOut) << magenta;
        }
    }
}

// The formats by extension or --format hold the same pixels (JPEG close to them); --quality
// changes a JPEG's size.
TEST(RenderPipeline, FormatsHoldThePicture) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    const QString file = Sample("CT_small.dcm");
    ASSERT_EQ(RenderTool({"--size", "native", "--png", PathText(dir / "ref.png"), file}).exitCode,
              0);
    // The reference comes from a PNG, which stores pixels without loss, so a difference from it
    // belongs to the format under test.
    const std::vector<int> reference = Levels(QImage(PathText(dir / "ref.png")));
    // The endings cover upper case (a.PPM) and cases where --format must win over the name: b.png
    // has to hold a TIFF, and a.out has an ending that names no format.
    const struct {
        QStringList options;
        const char* name;
        const char* format; // as Qt reads it back
        // The largest difference allowed per pixel, in levels of 0..255. Lossless formats get 0,
        // and JPEG gets less room at quality 100 than at the default quality.
        int tolerance;
    } cases[] = {
        {{}, "a.pgm", "pgm", 0},
        {{}, "a.PPM", "ppm", 0},
        {{}, "a.tif", "tiff", 0},
        {{"--format", "png"}, "a.out", "png", 0},
        {{"--format", "tiff"}, "b.png", "tiff", 0},
        {{}, "a.jpg", "jpeg", 12},
        {{"--quality", "100"}, "b.jpeg", "jpeg", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RenderTool(
            QStringList{"--size", "native", "--png", PathText(dir / c.name), file} + c.options);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QImage picture(PathText(dir / c.name), c.format);
        ASSERT_FALSE(picture.isNull());
        // The PPM is read as a colour picture, but its three channels are equal, so Levels returns
        // the same numbers as for the gray PNG.
        const std::vector<int> levels = Levels(picture);
        // Equal lengths must be certain before the loop indexes both vectors with one counter.
        ASSERT_EQ(levels.size(), reference.size());
        for (size_t i = 0; i < levels.size(); ++i)
            ASSERT_LE(std::abs(levels[i] - reference[i]), c.tolerance) << i;
    }
    // Both files hold the same picture, so the larger size can only come from the higher quality
    // setting.
    EXPECT_GT(std::filesystem::file_size(dir / "b.jpeg"),
              std::filesystem::file_size(dir / "a.jpg"));

    // A colour image at 16 bits holds its 8-bit pixels scaled to 0..65535.
    const QString colour = Sample("color-pl.dcm");
    // The depth becomes part of the name, giving c8.png and c16.png, so both pictures exist side
    // by side for the comparison.
    for (const char* depth : {"8", "16"})
        ASSERT_EQ(RenderTool({"--size", "native", "--depth", depth, "--png",
                              PathText(dir / (std::string("c") + depth + ".png")), colour})
                      .exitCode,
                  0);
    const QImage eight(PathText(dir / "c8.png"));
    const QImage sixteen(PathText(dir / "c16.png"));
    // Qt holds a 16-bit colour picture as four channels of 16 bits, hence 64 bits per pixel.
    EXPECT_EQ(sixteen.depth(), 64);
    ASSERT_EQ(eight.size(), sixteen.size());
    // Every seventh pixel in each direction is compared, by its red channel. Qt widens an 8-bit
    // channel v to v * 257, so 255 becomes 65535 and 128 becomes 32896, and the 16-bit file must
    // hold exactly that.
    for (int y = 0; y < eight.height(); y += 7)
        for (int x = 0; x < eight.width(); x += 7)
            ASSERT_EQ(sixteen.pixelColor(x, y).rgba64().red(),
                      eight.pixelColor(x, y).rgba64().red())
                << x << "," << y;
}

// --all-frames writes each frame under its number; its raw output is that frame's samples.
TEST(RenderPipeline, AllFramesWritesEveryFrame) {
    fixtures::TempDir dir;
    // Two rows of three columns give 6 samples per frame. The values of the three frames lie one
    // after another, so frame index 1 starts at values[6].
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 3, {});
    spec.frames = 3;
    spec.values = fixtures::Ramp(spec, 50);
    // RLE is lossless, so the decoded samples can be compared for equality although the file is
    // compressed.
    fixtures::WriteFile(spec, dir / "three.dcm", EXS_RLELossless);
    // The patterns cover three placeholders and their padding: %n is the file name without its
    // ending, %i the number of the file and %f that of the frame. For the first frame they give
    // three-01.raw and 001_1.png.
    const ToolRun run = RenderTool({"--all-frames", "--raw", PathText(dir / "%n-%02f.raw"),
                                    "--size", "native", "--minmax", "--png",
                                    PathText(dir / "%03i_%f.png"), PathText(dir / "three.dcm")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // Frame numbers in names start at 1 while the loop and the value offsets start at 0.
        const std::string number = std::to_string(frame + 1);
        const std::vector<uint16_t> samples = ReadRaw(dir / ("three-0" + number + ".raw"));
        std::vector<uint16_t> expected;
        for (size_t i = 0; i < 6; ++i)
            expected.push_back(uint16_t(spec.values[size_t(frame) * 6 + i]));
        EXPECT_EQ(samples, expected);
        const QImage picture(PathText(dir / ("001_" + number + ".png")));
        EXPECT_EQ(picture.size(), QSize(3, 2));
        // Each frame spans its own values: black to white.
        EXPECT_EQ(Levels(picture).front(), 0);
        EXPECT_EQ(Levels(picture).back(), 255);
    }
    // The loop shows that the three frames are there; this shows that the tool stops after the
    // last one.
    EXPECT_FALSE(std::filesystem::exists(dir / "three-04.raw"));
}

// --raw-type writes the modality values themselves: int16 (rounded), or float32 with the
// rescale's decimals; values below -1024, which the samples cannot hold, included.
TEST(RenderPipeline, RawTypesWriteModalityValues) {
    // The stored values 0, 1000 and 4095 are the ends and a middle value of 12 bits. With slope
    // 0.5 and intercept -100.25, 4095 gives 2047.5 - 100.25 = 1947.25. The expected numbers are
    // exact in binary floating point, so they can be compared without tolerance.
    const struct {
        const char* slope;
        const char* intercept;
        float values[3];
    } cases[] = {
        {"0.5", "-100.25", {-100.25f, 399.75f, 1947.25f}},
        {"1", "-3000", {-3000, -2000, 1095}},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intercept);
        fixtures::ImageSpec spec = fixtures::Ct12Bit(1, 3, {0, 1000, 4095});
        spec.rescaleSlope = c.slope;
        spec.rescaleIntercept = c.intercept;
        fixtures::WriteFile(spec, dir / "ct.dcm");
        // The type also serves as the output file's name, so the two files read below are called
        // int16 and float32.
        for (const char* type : {"int16", "float32"})
            ASSERT_EQ(RenderTool({"--raw", PathText(dir / type), "--raw-type", type,
                                  PathText(dir / "ct.dcm")})
                          .exitCode,
                      0);
        const std::string ints = fixtures::ReadBytes(dir / "int16");
        const std::string floats = fixtures::ReadBytes(dir / "float32");
        // Three values take 2 or 4 bytes each. Checking this first keeps the copies below inside
        // the buffers, and shows that the raw file has no header.
        ASSERT_EQ(ints.size(), 6u);
        ASSERT_EQ(floats.size(), 12u);
        for (size_t i = 0; i < 3; ++i) {
            int16_t whole;
            float exact;
            // The bytes are copied into a variable because the string's buffer need not be aligned
            // for the type. They are taken in the byte order of the machine running the test.
            std::memcpy(&whole, ints.data() + 2 * i, 2);
            std::memcpy(&exact, floats.data() + 4 * i, 4);
            EXPECT_EQ(exact, c.values[i]) << i;
            // Rounding goes to the nearest integer, not towards zero: 399.75 must become 400, and
            // -100.25 becomes -100.
            EXPECT_EQ(whole, int16_t(std::round(c.values[i]))) << i;
        }
    }
}

// Modality values beyond what the samples hold (below -1024, above 32767: 16-bit unsigned data,
// 32-bit dose) are drawn as they are, through the toolkit's image and straight from a deflated
// frame, at the image's own size and in the viewport: each pixel is the window applied to its own
// value (within one level, as a span wider than the samples is held in steps of two units), so
// values the samples would have clamped alike stay apart.
TEST(RenderPipeline, ValuesBeyondTheSamplesAreDrawnAsTheyAre) {
    fixtures::TempDir dir;
    fixtures::ImageSpec wide;
    wide.rows = 2;
    wide.columns = 3;
    // Three of the values lie above 32767. Clamped to that limit they would share one gray level,
    // so drawing them apart needs the real values.
    wide.values = {0, 1000, 32759, 40000, 49147, 65535};
    fixtures::ImageSpec shifted = wide;
    shifted.rescaleSlope = "1";
    shifted.rescaleIntercept = "-3000"; // -3000..62535
    std::vector<std::filesystem::path> files = {dir / "wide.dcm", dir / "shifted.dcm",
                                                dir / "deflated.dcm"};
    fixtures::WriteFile(wide, files[0]);
    fixtures::WriteFile(shifted, files[1]);
    fixtures::WriteFile(wide, files[2], EXS_DeflatedLittleEndianExplicit);
    // The dose file is added only where the samples are installed. The written files need none, so
    // the test still runs without them.
    if (fixtures::SamplesPresent())
        files.push_back(fixtures::SamplesDir() / "rtdose.dcm"); // 795,000..1,254,000
    for (const auto& file : files)
        for (const QStringList& window :
             {QStringList{"--minmax"}, QStringList{"--level", "45000", "--width", "20000"}}) {
            SCOPED_TRACE(file.filename().string() + " " + window.join(' ').toStdString());
            // The expected levels are built from the modality values as the tool writes them in
            // float32, so the same code serves the written files and the sample alike.
            ASSERT_EQ(RenderTool({"--raw", PathText(dir / "values.raw"), "--raw-type", "float32",
                                  PathText(file)})
                          .exitCode,
                      0);
            const std::string bytes = fixtures::ReadBytes(dir / "values.raw");
            std::vector<float> values(bytes.size() / 4);
            std::memcpy(values.data(), bytes.data(), values.size() * 4);
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            // These match the second window option, which spans 35000 to 55000. In wide.dcm 40000
            // and 49147 fall inside it and must differ, while 0, 1000 and 32759 are black and
            // 65535 is white.
            double level = 45000, width = 20000;
            if (window.first() == "--minmax") {
                // The level and width that --minmax should derive from the values. For 0..65535
                // this gives floor(65536 / 2) = 32768 and width 65535; for -3000..62535 it gives
                // 59536 / 2 = 29768 and the same width.
                level = std::floor((*low + *high + 1) / 2.0);
                width = *high - *low;
            }
            int columns = 0; // the image's, from its native picture, drawn first
            // The order matters: the native picture is as wide as the image and sets columns,
            // which the viewport pass then needs to find each value's pixel in the larger picture.
            for (const QStringList& size : {QStringList{"--size", "native"}, QStringList{}}) {
                const auto png = dir / "picture.png";
                const ToolRun run =
                    RenderTool(QStringList{"--no-text", "--png", PathText(png), PathText(file)} +
                               window + size);
                ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
                const QImage picture(PathText(png));
                if (!size.isEmpty())
                    columns = picture.width();
                // Holds only if the values fill whole rows: 6 values at 3 columns make 2 rows.
                ASSERT_EQ(size_t(columns) * size_t(values.size() / size_t(columns)), values.size());
                for (size_t i = 0; i < values.size(); ++i) {
                    // The same coordinates serve both passes, which requires the viewport to draw
                    // the image unscaled from its top left corner. Value 4 of a three-column image
                    // is at x = 1, y = 1.
                    const int x = int(i) % columns, y = int(i) / columns;
                    EXPECT_NEAR(qGray(picture.pixel(x, y)),
                                WindowedValueLevel(values[i], level, width), 1)
                        << "value " << values[i] << (size.isEmpty() ? " in the viewport" : "");
                }
            }
        }
}

// "-" as FILE reads the file from standard input; it is named "-" in records and "standard
// input" in reports, and %n is "stdin".
TEST(RenderPipeline, StandardInput) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    // The last argument is the file fed to the tool's standard input. The picture and samples go
    // to files, which leaves standard output to the --info record alone.
    const ToolRun run = RenderTool(
        {"--info", "--png", PathText(dir / "%n.png"), "--raw", PathText(dir / "in.raw"), "-"}, {},
        Sample("MR_small.dcm"));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.output.startsWith("file: -\n")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("size: 64x64\n"));
    // Finding the picture under this name proves what %n became. No --size is given, so it has the
    // viewport's 512x512.
    EXPECT_EQ(QImage(PathText(dir / "stdin.png")).size(), QSize(512, 512));
    ASSERT_EQ(RenderTool({"--raw", PathText(dir / "file.raw"), Sample("MR_small.dcm")}).exitCode,
              0);
    // The same file read by its path must give identical samples, so the way of reading has no
    // effect on the result.
    EXPECT_EQ(ReadRaw(dir / "in.raw"), ReadRaw(dir / "file.raw"));

    // Four bytes are far too few for a DICOM file, whose DICM mark follows a preamble of 128
    // bytes. The read therefore fails after standard input was opened.
    fixtures::WriteBytes(dir / "short.dcm", "DICM");
    const ToolRun bad = RenderTool({"--info", "-"}, {}, PathText(dir / "short.dcm"));
    // Exit code 1 is for a file that cannot be read, as opposed to 64 for wrong usage and 2 for a
    // file that cannot be shown as asked.
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.errors.startsWith("tavimo-render: standard input: "))
        << bad.errors.toStdString();
    // The report must name its source the way the user gave it, not by a system path to the open
    // input.
    EXPECT_FALSE(bad.errors.contains("/proc/")) << bad.errors.toStdString();
}

// --info --json writes one object per file, one per line, which parses back to the file's
// values; the text records are parted by an empty line and a newline in a name cannot forge a
// line.
TEST(RenderPipeline, InfoRecordsForPrograms) {
    fixtures::TempDir dir;
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 3, {1, 2, 3, 4, 5, 6});
    spec.frames = 1;
    // A backslash separates the values of a DICOM attribute, so this and the next two lines
    // describe two windows: 40000 / 80000.5 WIDE and -35.5 / 7 NARROW. The fractions and the large
    // numbers check that nothing is rounded or cut on the way out.
    spec.attributes.push_back({DCM_WindowCenter, "40000\\-35.5"});
    spec.attributes.push_back({DCM_WindowWidth, "80000.5\\7"});
    spec.attributes.push_back({DCM_WindowCenterWidthExplanation, "WIDE\\NARROW"});
    // The carriage return must come back unchanged from the JSON record and appear as a visible \r
    // in the text record.
    spec.attributes.push_back({DCM_PatientName, "Doe^Jane\r"});
    // Printed as it is, this name would end the file line and begin a line that reads as a window
    // centre of 1.
    const auto forged = dir / "a\nwindowCenter: 1.dcm";
    fixtures::WriteFile(spec, forged);
    fixtures::WriteFile(spec, dir / "plain.dcm");

    const ToolRun json =
        RenderTool({"--info", "--json", PathText(forged), PathText(dir / "plain.dcm")});
    ASSERT_EQ(json.exitCode, 0) << json.errors.toStdString();
    const std::vector<QJsonObject> records = JsonLines(json.output);
    ASSERT_EQ(records.size(), 2u);
    // The records must follow the order of the arguments. JSON escapes the newline, so the name
    // parses back exactly and still takes one output line.
    EXPECT_EQ(records[0]["file"].toString(), PathText(forged));
    EXPECT_EQ(records[1]["file"].toString(), PathText(dir / "plain.dcm"));
    const QJsonObject& record = records[0];
    EXPECT_EQ(record["rows"].toInt(), 2);
    EXPECT_EQ(record["columns"].toInt(), 3);
    EXPECT_EQ(record["frames"].toInt(), 1);
    EXPECT_EQ(record["patientName"].toString(), "Doe^Jane\r");
    EXPECT_EQ(record["photometric"].toString(), "MONOCHROME2");
    const QJsonArray windows = record["windows"].toArray();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0].toObject()["center"].toDouble(), 40000);
    EXPECT_EQ(windows[0].toObject()["width"].toDouble(), 80000.5);
    EXPECT_EQ(windows[1].toObject()["center"].toDouble(), -35.5);
    EXPECT_EQ(windows[1].toObject()["explanation"].toString(), "NARROW");

    const ToolRun text = RenderTool({"--info", PathText(forged), PathText(dir / "plain.dcm")});
    ASSERT_EQ(text.exitCode, 0);
    const QString output = QString::fromUtf8(text.output);
    // The newline in the name must appear as a backslash and an n on the same line, followed
    // directly by the file's real windowCenter line.
    EXPECT_TRUE(output.startsWith("file: " + PathText(dir.path()) +
                                  "/a\\nwindowCenter: 1.dcm\nwindowCenter: 40000\n"))
        << output.toStdString();
    EXPECT_TRUE(output.contains("patientName: Doe^Jane\\r\n"));
    EXPECT_TRUE(output.contains("frames: 1\n\nfile: " + PathText(dir / "plain.dcm") + "\n"));
    // Both files carry the same first window, so the line must occur once in each of the two
    // records.
    EXPECT_EQ(output.count("windowCenter: 40000\n"), 2);

    // A name in bytes that are not UTF-8 (given through the shell, as bytes) is still valid JSON.
    fixtures::WriteFile(spec, dir / "caf\xe9.dcm");
    // The single quotes keep the shell from splitting or expanding the paths, and it passes the
    // byte 0xE9 on unchanged.
    const std::string command = std::string("'") + TAVIMO_RENDER_PATH + "' --info --json '" +
                                (dir / "caf\xe9.dcm").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    QByteArray line;
    // The variable is an int so that EOF stays distinct from a byte of value 0xFF, and the loop
    // ends only at the end of the output.
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        line += static_cast<char>(c);
    // pclose waits for the tool and returns its status, where 0 means a normal exit with code 0.
    EXPECT_EQ(pclose(pipe), 0);
    const std::vector<QJsonObject> named = JsonLines(line);
    ASSERT_EQ(named.size(), 1u);
    // The single byte E9 is shown as the four characters \xE9. The flag checked next tells a
    // program that the name is such an escaped form and not the path itself.
    EXPECT_EQ(named[0]["file"].toString(), PathText(dir.path()) + "/caf\\xE9.dcm");
    EXPECT_FALSE(named[0]["fileIsUtf8"].toBool());
}

// The JSON record says how each file stores its pixels: transfer syntax, bits, both spacings and
// the frame's rescale, each with where it was found (the top level or a functional group).
TEST(RenderPipeline, InfoRecordsDescribeTheStoredPixels) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    // Imager Pixel Spacing at the top level; a rescale shared by both frames, the second frame's
    // own in its per-frame group.
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 2, std::vector<int32_t>(8, 1024));
    // Two frames of 2x2 account for the eight values above.
    spec.frames = 2;
    spec.attributes.push_back({DCM_ImagerPixelSpacing, "0.6\\0.3"});
    // Asking for item 1 of the per-frame sequence also creates an empty item 0, so the first frame
    // has no rescale of its own and falls back to the shared one, while the second finds slope 2
    // and intercept -5.5. The dataset owns the items, so the pointers are only borrowed.
    spec.edit = [](DcmDataset& dataset) {
        DcmItem* group = nullptr;
        DcmItem* macro = nullptr;
        dataset.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, group, 0);
        group->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, macro, 0);
        macro->putAndInsertString(DCM_RescaleIntercept, "-1000");
        macro->putAndInsertString(DCM_RescaleSlope, "1");
        dataset.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, group, 1);
        group->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, macro, 0);
        macro->putAndInsertString(DCM_RescaleIntercept, "-5.5");
        macro->putAndInsertString(DCM_RescaleSlope, "2");
        macro->putAndInsertString(DCM_RescaleType, "US");
    };
    fixtures::WriteFile(spec, dir / "groups.dcm", EXS_LittleEndianImplicit);
    const QString groups = PathText(dir / "groups.dcm");

    // A null differs from an absent key, which Qt reports as undefined. A record must therefore
    // state a missing spacing as null.
    const QJsonValue none = QJsonValue::Null;
    // DICOM gives the distance between rows first. The values 0.6 and 0.3 differ, so a swap of the
    // two would be noticed.
    const auto spacing = [](double row, double column, const char* source) {
        return QJsonValue(QJsonObject{{"row", row}, {"column", column}, {"source", source}});
    };
    // A type the file does not give is expected as an empty string. With no rescale at all the
    // record still has slope 1 and intercept 0, with the source "none".
    const auto rescale = [](double slope, double intercept, const char* type, const char* source) {
        return QJsonObject{
            {"slope", slope}, {"intercept", intercept}, {"type", type}, {"source", source}};
    };
    // A pixelRepresentation of 1 means signed and 0 unsigned. In the cases below the high bit is
    // one less than the bits stored, as for 12 stored bits and high bit 11.
    const auto bits = [](int allocated, int stored, int highBit, int representation) {
        return QJsonObject{{"allocated", allocated},
                           {"stored", stored},
                           {"highBit", highBit},
                           {"pixelRepresentation", representation}};
    };
    // The written file appears twice: without --frame the record describes the first frame and its
    // shared rescale, and with --frame 2 the per-frame values take precedence. The spacing is the
    // same in both.
    const struct {
        QStringList arguments;
        const char* syntax;
        QJsonObject bits;
        QJsonValue pixelSpacing;
        QJsonValue imagerPixelSpacing;
        QJsonObject rescale;
    } cases[] = {
        {{Sample("CT_small.dcm")},
         "1.2.840.10008.1.2.1",
         bits(16, 16, 15, 1),
         spacing(0.661468, 0.661468, "top level"),
         none,
         rescale(1, -1024, "", "top level")},
        {{Sample("CT-JPEGLosslessSV1.dcm")},
         "1.2.840.10008.1.2.4.70",
         bits(16, 12, 11, 0),
         spacing(0.488281, 0.488281, "top level"),
         none,
         rescale(1, -1000, "", "top level")},
        // No meta header: the syntax the file was read in.
        {{Sample("CR-MONO1-10-chest")},
         "1.2.840.10008.1.2",
         bits(16, 10, 9, 0),
         none,
         none,
         rescale(1, 0, "", "none")},
        {{"--frame", "2", Sample("eCT_Supplemental.dcm")},
         "1.2.840.10008.1.2.1",
         bits(16, 16, 15, 0),
         spacing(0.388672, 0.388672, "shared functional group"),
         none,
         rescale(1, -1024, "US", "shared functional group")},
        {{groups},
         "1.2.840.10008.1.2",
         bits(16, 12, 11, 0),
         none,
         spacing(0.6, 0.3, "top level"),
         rescale(1, -1000, "", "shared functional group")},
        {{"--frame", "2", groups},
         "1.2.840.10008.1.2",
         bits(16, 12, 11, 0),
         none,
         spacing(0.6, 0.3, "top level"),
         rescale(2, -5.5, "US", "per-frame functional group")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = RenderTool(QStringList{"--info", "--json"} + c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const std::vector<QJsonObject> records = JsonLines(run.output);
        ASSERT_EQ(records.size(), 1u);
        const QJsonObject& record = records[0];
        EXPECT_EQ(record["transferSyntaxUid"].toString(), c.syntax);
        // Objects are compared whole, so a key that is missing, added or of another type fails as
        // well as a wrong number.
        EXPECT_EQ(record["bits"].toObject(), c.bits);
        EXPECT_EQ(record["pixelSpacing"], c.pixelSpacing);
        EXPECT_EQ(record["imagerPixelSpacing"], c.imagerPixelSpacing);
        EXPECT_EQ(record["rescale"].toObject(), c.rescale);
    }
}

// What the new options refuse, as usage errors before anything is loaded, and a window the file
// lacks, as a file that cannot be shown.
TEST(RenderPipeline, RefusedCombinations) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::TempDir dir;
    const QString out = PathText(dir.path()) + "/";
    const QString file = Sample("CT_small.dcm");
    // Each case breaks one rule. Exit code 64 marks a usage error; the last case has valid
    // options, but the file stores no window, so the tool has to read it before it can refuse with
    // code 2.
    const struct {
        QStringList arguments;
        int exitCode;
        // Only a part of the message is compared, enough to tell which rule refused the arguments.
        const char* errorPart;
    } cases[] = {
        {{"--depth", "16", "--png", out + "a.png"}, 64, "--depth 16 needs --size"},
        {{"--depth", "16", "--size", "native", "--png", out + "a.jpg"}, 64, "needs PNG or TIFF"},
        {{"--depth", "12"}, 64, "--depth must be 8 or 16"},
        {{"--all-frames", "--png", out + "%n.png"}, 64, "--png needs %f with --all-frames"},
        {{"--all-frames", "--raw", "-"}, 64, "--all-frames needs a pattern"},
        {{"--all-frames", "--frame", "2"}, 64, "exclude each other"},
        {{"--window", "0"}, 64, "--window needs a window number"},
        {{"--minmax", "--preset", "bone"}, 64, "exclude each other"},
        {{"--window", "1", "--level", "3"}, 64, "exclude each other"},
        {{"--quality", "101", "--png", out + "a.jpg"}, 64, "--quality needs an integer"},
        {{"--quality", "50", "--png", out + "a.png"}, 64, "--quality is for JPEG"},
        {{"--format", "gif", "--png", out + "a.gif"}, 64, "--format must be"},
        {{"--size", "0x5"}, 64, "--size needs native or WxH"},
        {{"--text", "--no-text"}, 64, "exclude each other"},
        {{"--json"}, 64, "--json needs --info"},
        {{"--raw-type", "int32", "--raw", out + "a"}, 64, "--raw-type must be"},
        {{"--raw-type", "int16"}, 64, "--raw-type needs --raw"},
        {{"--png", out + "%5n.png"}, 64, "not %n, %i, %f or %%"},
        {{"-", "-"}, 64, "standard input (-) can be read only once"},
        {{"--window", "3", "--png", out + "w.png"}, 2, "CT_small.dcm: stores 0 window(s), not 3"},
    };
    for (const auto& c : cases) {
        // A valid file is appended to each case, so that the refusal comes from the options and
        // not from a missing FILE. The checks do not stop the loop, and one failing case leaves
        // the others to run.
        const ToolRun run = RenderTool(c.arguments + QStringList{file});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.errors.contains(c.errorPart))
            << c.arguments.join(' ').toStdString() << ": " << run.errors.toStdString();
    }
}
