/*
 * Checks the arithmetic that places an image in the viewport: the fitting zoom, the limits of the
 * pan, the steps of a drag and the pixel under a point. The first tests compare CViewportModel
 * with worked numbers. The Probe tests then tie it to CViewportComposer: they draw pictures whose
 * grays encode column and row, and require the model to name the pixel that was really drawn.
 * Zooms are in tenths throughout, so 10 is 100 %.
 */
#include "display/ViewportComposer.h"
#include "display/ViewportModel.h"
#include "tests/display/TextPixels.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Image = Zentrel::CGrayImage<unsigned short>;

// GoogleTest finds this by the argument's type, so it stands outside the unnamed namespace.
// Without it a failure would show a pixel as raw bytes.
void PrintTo(const ImagePixel& pixel, std::ostream* out) {
    *out << "(" << pixel.column << ", " << pixel.row << ")";
}

namespace {

struct FitCase {
    const char* desc;
    int width, height, zoom;
    // Left empty, this is the default viewport of 512 x 512.
    ViewportSize viewport = {};
};

// The zoom is the largest from 1 to 100 at which both sides, cut to whole pixels, fit. The 3062 x
// 2394 image gets 4 because 5 would make it 1531 x 1197, too large for 1400 x 1000. At 6000 x 6000
// even zoom 1 gives 600 pixels, and the answer is still 1.
const FitCase kFitCases[] = {
    {"a 512 x 512 image fits at 100 %", 512, 512, 10},
    {"a 256 x 256 image at 200 %", 256, 256, 20},
    {"up to 1000 %: 64 x 80 / 10 = 512", 64, 50, 80},
    {"small images stop at the largest zoom", 40, 50, 100},
    {"the longer side decides: 171 x 29 / 10 = 495, x 30 / 10 = 513", 171, 37, 29},
    {"a wide image: 1000 x 5 / 10 = 500", 1000, 100, 5},
    {"a tall image: 600 x 8 / 10 = 480", 300, 600, 8},
    {"a single pixel", 1, 1, 100},
    {"too large to fit at any zoom: the smallest", 6000, 6000, 1},
    {"a wide viewport: 3062 x 2394 at 40 % is 1224 x 957", 3062, 2394, 4, {1400, 1000}},
    {"a tall viewport: the width decides, 512 x 15 / 10 = 768", 512, 512, 15, {768, 1000}},
};

class FitZoom : public testing::TestWithParam<FitCase> {};

} // namespace

TEST_P(FitZoom, IsTheLargestZoomAtWhichTheWholeImageFits) {
    const FitCase& c = GetParam();
    EXPECT_EQ(CViewportModel::FitZoom(c.width, c.height, c.viewport), c.zoom) << c.desc;
}

INSTANTIATE_TEST_SUITE_P(Table, FitZoom, testing::ValuesIn(kFitCases));

namespace {

struct PanCase {
    const char* desc;
    // pan is the value a drag left behind and drawn is where the image must appear. At zoom 5 the
    // side is 256 pixels, so the far edge is at 512 - 256 = 256.
    int zoom, pan, drawn;
};

// A 512-pixel side: at zoom 15 it is 768 pixels, so the pan is drawn within -256..0.
const PanCase kPanCases[] = {
    {"within the limits as made", 15, -100, -100},
    {"beyond the far limit: the far limit", 15, -400, -256},
    {"positive where the image exceeds: 0", 15, 30, 0},
    {"a made pan where the image fits: 0", 5, -256, 0},
    {"snapped to the far edge where it fits: the far edge", 5, 256, 256},
    {"the same made pan at a larger zoom: as made", 25, -256, -256},
};

class DrawnPan : public testing::TestWithParam<PanCase> {};

} // namespace

TEST_P(DrawnPan, ClampsThePanADragMadeOnlyWhereItIsDrawn) {
    const PanCase& c = GetParam();
    // The image is square, so one case serves both directions. The model clamps only what it
    // reports as drawn; the made pan is kept, which is why -256 shows as 0 at zoom 5 and takes
    // effect again at 25.
    EXPECT_EQ(CViewportModel(512, 512, c.zoom, c.pan, 0).DrawnPanX(), c.drawn) << c.desc;
    EXPECT_EQ(CViewportModel(512, 512, c.zoom, 0, c.pan).DrawnPanY(), c.drawn) << c.desc;
}

INSTANTIATE_TEST_SUITE_P(Table, DrawnPan, testing::ValuesIn(kPanCases));

TEST(ViewportModel, DragStepsStartFromThePanAsDrawn) {
    // 600 x 400 at zoom 10: a made pan of -300 is drawn at -88.
    const CViewportModel model(600, 400, 10, -300, 0);
    // The step counts from the drawn -88, giving -78. Counted from the made -300 it would give
    // -290, and the image would not move until the hidden excess was used up.
    EXPECT_EQ(model.DraggedPanX(10), -78);
    EXPECT_EQ(model.DraggedPanX(-10), -88) << "stays within the image";
    // The height of 400 leaves 512 - 400 = 112 pixels free, so the step does not move the image by
    // 5 but puts it at the bottom.
    EXPECT_EQ(model.DraggedPanY(-5), 112) << "the narrow direction snaps to the far edge";
    EXPECT_TRUE(model.CanDrag());
    // A side of exactly 512 still fits, so there is nothing to drag.
    EXPECT_FALSE(CViewportModel(512, 300, 10, 0, 0).CanDrag());
}

TEST(ViewportModel, ANewImageStartsFromThePanOnScreenWithinItsLimits) {
    const CViewportModel model(2048, 2048, 10, -390, -390);
    // The argument is the new image's side. A width of 700 allows pans down to 512 - 700 = -188, a
    // height of 300 fits and gives 0, and 4096 leaves room for -390 unchanged.
    EXPECT_EQ(model.LoadedPanX(700), -188);
    EXPECT_EQ(model.LoadedPanY(300), 0);
    EXPECT_EQ(model.LoadedPanX(4096), -390);
}

// A viewport of 700 x 600: the limits, the drag and the hit test follow its sides.
TEST(ViewportModel, PanLimitsAndHitTestingFollowTheViewportsSize) {
    const ViewportSize viewport{700, 600};
    const CViewportModel large(1000, 800, 10, -900, -900, viewport);
    EXPECT_TRUE(large.CanDrag());
    // The limits are 700 - 1000 = -300 and 600 - 800 = -200.
    EXPECT_EQ(large.DrawnPanX(), -300);
    EXPECT_EQ(large.DrawnPanY(), -200);
    EXPECT_EQ(large.DraggedPanX(-5), -300) << "stays within the image";
    // The pan on screen is -300, but a width of 800 allows only 700 - 800 = -100.
    EXPECT_EQ(large.LoadedPanX(800), -100);
    EXPECT_EQ(large.LoadedPanY(600), 0) << "fits the height";
    EXPECT_FALSE(CViewportModel(700, 600, 10, -50, -50, viewport).CanDrag()) << "fits exactly";
    const CViewportModel narrow(600, 800, 10, 0, 0, viewport);
    EXPECT_EQ(narrow.DraggedPanX(-10), 100) << "the narrow direction snaps to the far edge";
    // A pan already at the far edge, 700 - 600 = 100, is drawn there and not reset to 0.
    EXPECT_EQ(CViewportModel(600, 800, 10, 100, 0, viewport).DrawnPanX(), 100);
    EXPECT_TRUE(large.OnViewport(700, 600));
    EXPECT_FALSE(large.OnViewport(701, 100));
    EXPECT_FALSE(large.OnViewport(100, 601));
}

TEST(ViewportModel, HitTestingCoversTheFrame) {
    const CViewportModel model(100, 100, 10, 0, 0);
    // The viewport counts from -1 up to and including its size, one pixel more on each side than
    // the picture has.
    EXPECT_TRUE(model.OnViewport(-1, -1));
    EXPECT_TRUE(model.OnViewport(512, 512));
    EXPECT_FALSE(model.OnViewport(-2, 100));
    EXPECT_FALSE(model.OnViewport(100, 513));
    // A point on that frame is on the viewport yet names no pixel, so callers must be ready for an
    // empty result.
    EXPECT_EQ(CViewportModel(100, 100, 10, 0, 0).ImagePixelAt(-1, 0), std::nullopt);
    EXPECT_EQ(CViewportModel(100, 100, 10, 0, 0).ImagePixelAt(99, 100), std::nullopt);
    EXPECT_EQ(CViewportModel(0, 0, 10, 0, 0).ImagePixelAt(0, 0), std::nullopt) << "no image";
}

namespace {

// The pans here are as made and may lie beyond the limits; the test derives the drawn ones.
struct ProbeCase {
    int width, height, zoom, panX, panY;
    ViewportSize viewport = {};
    double scale = 1.0; // device pixels per viewport pixel
};

// Every zoom the issue names, with pans inside, at and beyond the limits, snapped to the far
// edge, and sizes that stretch by uneven factors.
const ProbeCase kProbeCases[] = {
    {200, 180, 1, 0, 0},      {200, 180, 1, -50, -50},  {200, 180, 7, 0, 0},
    {171, 37, 7, 0, 240},     {200, 180, 10, 0, 0},     {219, 219, 10, -88, -100},
    {200, 180, 15, 0, 0},     {171, 37, 15, -3, 0},     {200, 180, 30, 0, 0},
    {200, 180, 30, -88, -28}, {200, 180, 30, -37, -11}, {200, 180, 30, -500, -500},
    {171, 37, 30, -1, 401},   {219, 219, 30, -145, -1},
};

// Viewports of other sizes, and pictures composed for high-density screens.
const ProbeCase kSizedProbeCases[] = {
    {200, 180, 30, -88, -28, {700, 400}},     {171, 37, 30, -1, 401, {300, 600}},
    {200, 180, 100, -900, -700, {1000, 900}}, {200, 180, 15, -20, 0, {300, 256}, 2.0},
    {171, 37, 7, 0, 240, {256, 300}, 2.0},    {219, 219, 30, -145, -1, {400, 300}, 1.5},
};

// The gray level of value v (0..255) under level 128, width 257 is v.
Image Ramp(int width, int height, const std::function<int(int, int)>& value) {
    // Samples are stored with 1024 added to the value that the window works on, so value 0 is
    // sample 1024.
    Image image;
    image.Create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y * width + x] = static_cast<unsigned short>(1024 + value(x, y));
    return image;
}

class Probe : public testing::TestWithParam<ProbeCase> {
protected:
    QImage Compose(const Image& image, const ViewSettings& view) {
        CDIBSectionLite surface;
        surface.Create24Bit(image.m_nWidth, image.m_nHeight);
        return m_composer.Compose(image, surface, view, StudyInfo{});
    }

    // GoogleTest builds a new fixture for each case, so the composer is shared only by the two
    // pictures of one case.
    CViewportComposer m_composer{QGuiApplication::font()};
};

} // namespace

// Two pictures, one of each pixel's column + 1 and one of its row + 1 (black, 0, is no image):
// at every viewport pixel, the pixel the probe names is the one drawn there, and where it names
// none the viewport is black. Pixels under the texts and their outlines are left out.
TEST_P(Probe, NamesThePixelDrawnAtEveryViewportPixel) {
    const ProbeCase& c = GetParam();
    // The largest gray is then 219 + 1 = 220, one below the texts' 221, so no image pixel can pass
    // for text.
    ASSERT_LE(std::max(c.width, c.height), 219) << "values stay below the texts' gray";
    const CViewportModel model(c.width, c.height, c.zoom, c.panX, c.panY, c.viewport);
    // The composer draws at the pan it is given without clamping, so it gets the drawn pan while
    // the model holds the made one. For 200 x 180 at zoom 30, a pan of -500 each way is drawn at
    // -88 and -28.
    const ViewSettings view{.level = 128,
                            .width = 257,
                            .zoom = c.zoom,
                            .panX = model.DrawnPanX(),
                            .panY = model.DrawnPanY(),
                            .viewport = c.viewport,
                            .scale = c.scale};
    const QImage columns = Compose(Ramp(c.width, c.height, [](int x, int) { return x + 1; }), view);
    const QImage rows = Compose(Ramp(c.width, c.height, [](int, int y) { return y + 1; }), view);
    // The picture is in device pixels: a 300 x 256 viewport at scale 2 gives 600 x 512.
    ASSERT_EQ(columns.size(), QSize(c.viewport.width, c.viewport.height) * c.scale);
    // The outline grows with the scale and is rounded to whole device pixels, so 1.5 gives 2.
    const int outline = static_cast<int>(std::lround(c.scale));
    int named = 0;
    for (int y = 0; y < columns.height(); ++y) {
        for (int x = 0; x < columns.width(); ++x) {
            // A black outline pixel would read as 0, which means no image here, so it has to be
            // skipped along with the text.
            if (UnderText(columns, x, y, outline) || UnderText(rows, x, y, outline))
                continue;
            const int column = qRed(columns.pixel(x, y));
            const int row = qRed(rows.pixel(x, y));
            // x and y are device pixels, and the scale lets the model bring them back to the
            // viewport's own units.
            const std::optional<ImagePixel> pixel = model.ImagePixelAt(x, y, c.scale);
            // Undoes the + 1 of the two pictures. Black becomes (-1, -1), so a pixel named where
            // nothing was drawn fails the comparison.
            const ImagePixel drawn{column - 1, row - 1};
            if (pixel) {
                ++named;
                ASSERT_EQ(*pixel, drawn) << "at " << x << "," << y;
            } else {
                ASSERT_EQ(column, 0) << "no pixel named at " << x << "," << y;
            }
        }
    }
    // Guards against a case that passes without comparing a single named pixel.
    EXPECT_GT(named, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Probe, testing::ValuesIn(kProbeCases));
// The prefix must differ from the one above, since both tables feed the same test and the names
// have to be unique.
INSTANTIATE_TEST_SUITE_P(Sized, Probe, testing::ValuesIn(kSizedProbeCases));
