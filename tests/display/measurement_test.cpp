#include "display/Measurement.h"
#include "display/MeasurementOverlay.h"
#include "display/ViewportModel.h"
#include "imaging/DicomLoader.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <numbers>
#include <random>

using Image = Zentrel::CGrayImage<unsigned short>;

namespace {

const PixelSize kIsotropic{0.5, 0.5, SpacingBasis::PixelSpacing};
// Rows 0.5 mm apart, columns 0.25 mm: a pixel twice as high as it is wide.
const PixelSize kAnisotropic{0.5, 0.25, SpacingBasis::PixelSpacing};
const PixelSize kDetector{0.2, 0.2, SpacingBasis::Detector};
const PixelSize kNoSpacing{};

Measurement Make(MeasureKind kind, std::vector<ImagePoint> points) {
    return {kind, points};
}

} // namespace

TEST(Measurement, ValuesTakeEachAxisSpacingAndStateTheirBasis) {
    const Image none;
    const struct {
        const char* desc;
        Measurement measurement;
        PixelSize size;
        const char* expected;
    } cases[] = {
        {"distance, isotropic", Make(MeasureKind::Distance, {{0, 0}, {30, 40}}), kIsotropic,
         "25.00 mm (Pixel Spacing)"},
        {"distance along the columns, anisotropic", Make(MeasureKind::Distance, {{0, 0}, {100, 0}}),
         kAnisotropic, "25.00 mm (Pixel Spacing)"},
        {"distance along the rows, anisotropic", Make(MeasureKind::Distance, {{0, 0}, {0, 100}}),
         kAnisotropic, "50.00 mm (Pixel Spacing)"},
        {"distance, diagonal, anisotropic", Make(MeasureKind::Distance, {{0, 0}, {120, 50}}),
         kAnisotropic, "39.05 mm (Pixel Spacing)"}, // hypot(30, 25)
        {"distance, imager spacing only", Make(MeasureKind::Distance, {{0, 0}, {30, 40}}),
         kDetector, "10.00 mm (at detector)"},
        {"distance, no spacing", Make(MeasureKind::Distance, {{0, 0}, {30, 40}}), kNoSpacing,
         "50.00 px (pixels)"},
        {"right angle", Make(MeasureKind::Angle, {{10, 0}, {0, 0}, {0, 10}}), kIsotropic,
         "90.0° (Pixel Spacing)"},
        // Square in pixels, but the rows are twice as far apart as the columns: atan(2).
        {"angle, anisotropic", Make(MeasureKind::Angle, {{10, 0}, {0, 0}, {10, 10}}), kAnisotropic,
         "63.4° (Pixel Spacing)"},
        {"angle, no spacing", Make(MeasureKind::Angle, {{10, 0}, {0, 0}, {10, 10}}), kNoSpacing,
         "45.0° (pixels)"},
        {"straight angle", Make(MeasureKind::Angle, {{-5, 3}, {0, 3}, {7, 3}}), kIsotropic,
         "180.0° (Pixel Spacing)"},
        {"rectangle area, anisotropic", Make(MeasureKind::Rectangle, {{40, 20}, {0, 0}}),
         kAnisotropic, "Area 100.00 mm² (Pixel Spacing)"},
        {"ellipse area, isotropic", Make(MeasureKind::Ellipse, {{0, 0}, {40, 20}}), kIsotropic,
         "Area 157.08 mm² (Pixel Spacing)"},
        {"ellipse area, at detector", Make(MeasureKind::Ellipse, {{0, 0}, {40, 20}}), kDetector,
         "Area 25.13 mm² (at detector)"},
        {"rectangle area, no spacing", Make(MeasureKind::Rectangle, {{0, 0}, {40, 20}}), kNoSpacing,
         "Area 800.00 px² (pixels)"},
    };
    for (const auto& c : cases) {
        const QStringList lines = MeasurementLines(c.measurement, c.size, none, nullptr, false);
        ASSERT_FALSE(lines.isEmpty()) << c.desc;
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.expected)) << c.desc;
    }
}

// A measurement drawn on a turned view lies on the same pixels as one drawn on the image as
// stored, so its value is the same.
TEST(Measurement, TurnedViewsMeasureTheSamePixels) {
    const ImagePoint from{12.5, 3.5};
    const ImagePoint to{80.25, 61};
    const ViewTransform none;
    for (const ViewTransform& turn :
         {none, none.Rotated(1), none.Rotated(2), none.Rotated(-1), none.FlippedHorizontally(),
          none.Rotated(1).FlippedVertically()}) {
        const CViewportModel model(100, 70, 25, -40, -10, {200, 150}, turn);
        // The points the user clicks on this view...
        const ImagePoint a = model.ToViewport(from);
        const ImagePoint b = model.ToViewport(to);
        // ...name the same image points, whose distance is that of the image as stored.
        const ImagePoint first = model.ToImage(a.x, a.y);
        const ImagePoint second = model.ToImage(b.x, b.y);
        EXPECT_NEAR(DistanceValue(first, second, kAnisotropic),
                    DistanceValue(from, to, kAnisotropic), 1e-9);
    }
}

// The statistics against a direct computation: every pixel of the image tested on its own, for
// samples of a CT's range and of the whole 16-bit range (whose squares need all 32 bits).
class RegionStatisticsTest : public testing::TestWithParam<int> {};

TEST_P(RegionStatisticsTest, MatchADirectComputation) {
    Image image;
    image.Create(97, 61);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(0, GetParam());
    for (unsigned short& value : image)
        value = static_cast<unsigned short>(sample(random));
    // Runs of extremes, so that both ends of the range meet in one multiply-add of a pair.
    std::fill_n(image.begin() + 97 * 30, 40, static_cast<unsigned short>(GetParam()));
    std::fill_n(image.begin() + 97 * 31, 40, static_cast<unsigned short>(0));
    const Region regions[] = {
        {RegionShape::Ellipse, 10.3, 5.7, 40.2, 30.9},
        {RegionShape::Rectangle, 10.3, 5.7, 40.2, 30.9},
        {RegionShape::Ellipse, 0, 0, 97, 61},
        {RegionShape::Ellipse, 80, 50, 40, 40},       // beyond the image's edge
        {RegionShape::Rectangle, -5, -5, 20, 3},      // wholly outside: no pixel
        {RegionShape::Ellipse, 20.1, 20.1, 0.3, 0.3}, // smaller than a pixel, between centres
        {RegionShape::Rectangle, 3, 4, 1, 1},         // one whole pixel
        {RegionShape::Rectangle, 0, 30, 40, 1},       // one run of 40 equal samples
        {RegionShape::Rectangle, 7, 0, 17, 61},       // runs of 17: one step and one sample
    };
    for (const Region& region : regions) {
        SCOPED_TRACE(testing::Message()
                     << region.x << "," << region.y << " " << region.width << "x" << region.height);
        int64_t count = 0;
        double sum = 0;
        double minimum = 1e9;
        double maximum = -1e9;
        std::vector<double> values;
        for (int row = 0; row < image.m_nHeight; ++row)
            for (int column = 0; column < image.m_nWidth; ++column) {
                const double x = column + 0.5 - (region.x + region.width / 2);
                const double y = row + 0.5 - (region.y + region.height / 2);
                const bool inside =
                    region.shape == RegionShape::Ellipse
                        ? std::pow(x / (region.width / 2), 2) +
                                  std::pow(y / (region.height / 2), 2) <=
                              1
                        : std::abs(x) <= region.width / 2 && std::abs(y) <= region.height / 2;
                if (!inside)
                    continue;
                const double value = image[size_t(row) * 97 + size_t(column)] - kModalityOffset;
                values.push_back(value);
                sum += value;
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
                ++count;
            }
        const RegionStatistics statistics = MeasureRegion(image, nullptr, region);
        ASSERT_EQ(statistics.count, count);
        if (count == 0)
            continue;
        const double mean = sum / double(count);
        double squares = 0;
        for (double value : values)
            squares += (value - mean) * (value - mean);
        EXPECT_NEAR(statistics.mean, mean, 1e-9);
        EXPECT_NEAR(statistics.deviation, std::sqrt(squares / double(count)), 1e-6);
        EXPECT_EQ(statistics.minimum, minimum);
        EXPECT_EQ(statistics.maximum, maximum);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleRanges, RegionStatisticsTest, testing::Values(4000, 65535));

// A region reaching beyond the image's edge states the area of its part over the image, the
// pixels its statistics count; one inside states its shape's area.
TEST(Measurement, AClippedRegionStatesTheAreaOverTheImage) {
    Image image;
    image.Create(100, 80);
    std::fill(image.begin(), image.end(), static_cast<unsigned short>(kModalityOffset));
    const struct {
        const char* desc;
        Measurement measurement;
        const char* area;
        const char* count;
    } cases[] = {
        // The quarter of a 40 x 40 ellipse over the image's corner: 316 pixels of 0.25 mm².
        {"ellipse over the corner", Make(MeasureKind::Ellipse, {{80, 60}, {120, 100}}),
         "Area 79.00 mm², clipped to the image (Pixel Spacing)", "(316 px)"},
        {"rectangle beyond the left edge", Make(MeasureKind::Rectangle, {{-10, 0}, {10, 20}}),
         "Area 50.00 mm², clipped to the image (Pixel Spacing)", "(200 px)"},
        {"wholly outside", Make(MeasureKind::Rectangle, {{-30, 0}, {-10, 20}}),
         "Area 0.00 mm², clipped to the image (Pixel Spacing)", nullptr},
        {"inside", Make(MeasureKind::Ellipse, {{0, 0}, {40, 20}}),
         "Area 157.08 mm² (Pixel Spacing)", "(632 px)"},
    };
    for (const auto& c : cases) {
        const QStringList lines =
            MeasurementLines(c.measurement, kIsotropic, image, nullptr, false);
        ASSERT_FALSE(lines.isEmpty()) << c.desc;
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.area)) << c.desc;
        if (c.count)
            EXPECT_TRUE(lines.last().endsWith(QString::fromUtf8(c.count)))
                << c.desc << lines.last().toStdString();
        else
            EXPECT_EQ(lines.last(), "No pixel inside") << c.desc;
    }
}

TEST(Measurement, ExactValuesGiveTheRescalesDecimals) {
    Image image;
    image.Create(4, 1);
    ExactValues exact;
    exact.stored = {10, 20, 30, 40};
    exact.slope = -0.5;
    exact.intercept = 1.25;
    const RegionStatistics statistics =
        MeasureRegion(image, &exact, {RegionShape::Rectangle, 0, 0, 4, 1});
    EXPECT_EQ(statistics.count, 4);
    EXPECT_DOUBLE_EQ(statistics.mean, -11.25);
    EXPECT_DOUBLE_EQ(statistics.minimum, -18.75); // the negative slope swaps the ends
    EXPECT_DOUBLE_EQ(statistics.maximum, -3.75);
    EXPECT_DOUBLE_EQ(statistics.deviation, 0.5 * std::sqrt(125.0));
}

TEST(Measurement, AFlatRegionHasNoDeviationAndCTValuesAreHounsfieldUnits) {
    Image image;
    image.Create(300, 300);
    std::fill(image.begin(), image.end(), static_cast<unsigned short>(kModalityOffset + 40));
    const QStringList lines = MeasurementLines(Make(MeasureKind::Ellipse, {{0, 0}, {300, 300}}),
                                               kIsotropic, image, nullptr, true);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], "Mean 40.0 HU  SD 0.0");
    EXPECT_TRUE(lines[2].startsWith("Min 40  Max 40  (")) << lines[2].toStdString();
}

// Labels stay whole inside the viewport and clear of each other: measurements at each edge and
// corner, and three drawn on the same spot.
TEST(Measurement, LabelsStayInsideTheViewportAndApart) {
    const CViewportModel model(400, 400, 10, 0, 0, {400, 400});
    const QStringList lines{"Area 123.45 mm² (Pixel Spacing)", "Mean 40.2 HU  SD 3.1",
                            "Min -2  Max 80  (1254 px)"};
    const auto at = [&](std::vector<ImagePoint> points) {
        return DrawnMeasurement{Make(MeasureKind::Rectangle, std::move(points)), lines};
    };
    const std::vector<DrawnMeasurement> drawn{
        at({{390, 395}, {399, 399}}), // bottom-right corner: right of it and below are cut
        at({{0, 0}, {5, 2}}),         // top-left corner: the label would start above the top
        at({{100, 100}, {120, 110}}), // three on one spot
        at({{100, 100}, {120, 110}}), at({{100, 100}, {120, 110}}),
    };
    const QSizeF viewport(400, 400);
    const std::vector<QRectF> boxes = LabelBoxes(drawn, model, viewport);
    ASSERT_EQ(boxes.size(), drawn.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(boxes[i].width(), 100); // the text's width, not an empty box
        EXPECT_TRUE(QRectF(QPointF(0, 0), viewport).contains(boxes[i]));
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j])) << "overlaps label " << j;
    }
    // What is drawn: the corner measurement's text lies in its box, in the picture.
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(Qt::black);
    DrawMeasurements(picture, {drawn[0]}, model, 1.0);
    const QRect box = boxes[0].toAlignedRect();
    int text = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            text += picture.pixel(x, y) == QColor(0xFF, 0xE0, 0x40).rgb();
    EXPECT_GT(text, 50);
}
