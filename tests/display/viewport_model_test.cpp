#include "display/ViewportComposer.h"
#include "display/ViewportModel.h"
#include "tests/display/TextPixels.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>

using Image = Zentrel::CGrayImage<unsigned short>;

void PrintTo(const ImagePixel& pixel, std::ostream* out) {
    *out << "(" << pixel.column << ", " << pixel.row << ")";
}

namespace {

struct FitCase {
    const char* desc;
    int width, height, zoom;
};

const FitCase kFitCases[] = {
    {"a 512 x 512 image fits at 100 %", 512, 512, 10},
    {"a 256 x 256 image at 200 %", 256, 256, 20},
    {"small images stop at the largest zoom", 100, 50, 30},
    {"the longer side decides: 171 x 29 / 10 = 495, x 30 / 10 = 513", 171, 37, 29},
    {"a wide image: 1000 x 5 / 10 = 500", 1000, 100, 5},
    {"a tall image: 600 x 8 / 10 = 480", 300, 600, 8},
    {"a single pixel", 1, 1, 30},
    {"too large to fit at any zoom: the smallest", 6000, 6000, 1},
};

class FitZoom : public testing::TestWithParam<FitCase> {};

} // namespace

TEST_P(FitZoom, IsTheLargestZoomAtWhichTheWholeImageFits) {
    const FitCase& c = GetParam();
    EXPECT_EQ(CViewportModel::FitZoom(c.width, c.height), c.zoom) << c.desc;
}

INSTANTIATE_TEST_SUITE_P(Table, FitZoom, testing::ValuesIn(kFitCases));

namespace {

struct PanCase {
    const char* desc;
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
    EXPECT_EQ(CViewportModel(512, 512, c.zoom, c.pan, 0).DrawnPanX(), c.drawn) << c.desc;
    EXPECT_EQ(CViewportModel(512, 512, c.zoom, 0, c.pan).DrawnPanY(), c.drawn) << c.desc;
}

INSTANTIATE_TEST_SUITE_P(Table, DrawnPan, testing::ValuesIn(kPanCases));

TEST(ViewportModel, DragStepsStartFromThePanAsDrawn) {
    // 600 x 400 at zoom 10: a made pan of -300 is drawn at -88.
    const CViewportModel model(600, 400, 10, -300, 0);
    EXPECT_EQ(model.DraggedPanX(10), -78);
    EXPECT_EQ(model.DraggedPanX(-10), -88) << "stays within the image";
    EXPECT_EQ(model.DraggedPanY(-5), 112) << "the narrow direction snaps to the far edge";
    EXPECT_TRUE(model.CanDrag());
    EXPECT_FALSE(CViewportModel(512, 300, 10, 0, 0).CanDrag());
}

TEST(ViewportModel, ANewImageStartsFromThePanOnScreenWithinItsLimits) {
    const CViewportModel model(2048, 2048, 10, -390, -390);
    EXPECT_EQ(model.LoadedPanX(700), -188);
    EXPECT_EQ(model.LoadedPanY(300), 0);
    EXPECT_EQ(model.LoadedPanX(4096), -390);
}

TEST(ViewportModel, HitTestingCoversTheFrame) {
    EXPECT_TRUE(CViewportModel::OnViewport(-1, -1));
    EXPECT_TRUE(CViewportModel::OnViewport(512, 512));
    EXPECT_FALSE(CViewportModel::OnViewport(-2, 100));
    EXPECT_FALSE(CViewportModel::OnViewport(100, 513));
    EXPECT_EQ(CViewportModel(100, 100, 10, 0, 0).ImagePixelAt(-1, 0), std::nullopt);
    EXPECT_EQ(CViewportModel(100, 100, 10, 0, 0).ImagePixelAt(99, 100), std::nullopt);
    EXPECT_EQ(CViewportModel(0, 0, 10, 0, 0).ImagePixelAt(0, 0), std::nullopt) << "no image";
}

namespace {

struct ProbeCase {
    int width, height, zoom, panX, panY;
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

// The gray level of value v (0..255) under level 128, width 257 is v.
Image Ramp(int width, int height, const std::function<int(int, int)>& value) {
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

    CViewportComposer m_composer{QGuiApplication::font()};
};

} // namespace

// Two pictures, one of each pixel's column + 1 and one of its row + 1 (black, 0, is no image):
// at every viewport pixel, the pixel the probe names is the one drawn there, and where it names
// none the viewport is black. Pixels under the texts and their outlines are left out.
TEST_P(Probe, NamesThePixelDrawnAtEveryViewportPixel) {
    const ProbeCase& c = GetParam();
    ASSERT_LE(std::max(c.width, c.height), 219) << "values stay below the texts' gray";
    const CViewportModel model(c.width, c.height, c.zoom, c.panX, c.panY);
    const ViewSettings view{.level = 128,
                            .width = 257,
                            .zoom = c.zoom,
                            .panX = model.DrawnPanX(),
                            .panY = model.DrawnPanY()};
    const QImage columns = Compose(Ramp(c.width, c.height, [](int x, int) { return x + 1; }), view);
    const QImage rows = Compose(Ramp(c.width, c.height, [](int, int y) { return y + 1; }), view);
    int named = 0;
    for (int y = 0; y < kViewportSize; ++y) {
        for (int x = 0; x < kViewportSize; ++x) {
            if (UnderText(columns, x, y) || UnderText(rows, x, y))
                continue;
            const int column = qRed(columns.pixel(x, y));
            const int row = qRed(rows.pixel(x, y));
            const std::optional<ImagePixel> pixel = model.ImagePixelAt(x, y);
            const ImagePixel drawn{column - 1, row - 1};
            if (pixel) {
                ++named;
                ASSERT_EQ(*pixel, drawn) << "at " << x << "," << y;
            } else {
                ASSERT_EQ(column, 0) << "no pixel named at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(named, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Probe, testing::ValuesIn(kProbeCases));
