/*
 * Checks that a view transform means the same in the drawn picture, in the pixel found under the
 * mouse, in point mapping and in the orientation labels. Turns() supplies the table of transforms
 * for the first three, each paired with a function that does the same turn on a QImage. The
 * drawing and mouse tests start from AsPicture, which shows the image as stored, and compare the
 * result with Qt's. The label and inversion tests carry their own expected values.
 */
#include "display/OverlayTexts.h"
#include "display/ViewportComposer.h"
#include "display/ViewportModel.h"

#include <QGuiApplication>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

using Image = Zentrel::CGrayImage<unsigned short>;

namespace {

const ViewTransform kNone;

// Every turn reachable by the keys, with Qt's own turn of a picture as the reference.
struct Turn {
    const char* desc;
    ViewTransform transform;
    // Takes the picture as stored and returns it as it must look on screen.
    std::function<QImage(const QImage&)> reference;
};

std::vector<Turn> Turns() {
    // The inner lambda holds its own copy of degrees, so it stays valid after Turns() returns. Qt
    // turns clockwise for positive angles because y points down, hence Rotated(-1) is paired with
    // 270.
    auto rotated = [](int degrees) {
        return [degrees](const QImage& image) {
            return image.transformed(QTransform().rotate(degrees));
        };
    };
    // Four plain turns and four mirrored ones: together they are all eight ways a rectangle can
    // lie along the axes.
    return {
        {"none", kNone, [](const QImage& image) { return image; }},
        {"clockwise", kNone.Rotated(1), rotated(90)},
        {"half turn", kNone.Rotated(2), rotated(180)},
        {"anticlockwise", kNone.Rotated(-1), rotated(270)},
        {"flipped left to right", kNone.FlippedHorizontally(),
         [](const QImage& image) { return image.mirrored(true, false); }},
        {"flipped top to bottom", kNone.FlippedVertically(),
         [](const QImage& image) { return image.mirrored(false, true); }},
        {"clockwise, then flipped left to right", kNone.Rotated(1).FlippedHorizontally(),
         [](const QImage& image) {
             // The order of steps matters. The stored corner (0, 0) of a 5 x 3 image goes to (2,
             // 0) by the turn and back to (0, 0) by the flip.
             return image.transformed(QTransform().rotate(90)).mirrored(true, false);
         }},
        {"flipped left to right, then clockwise", kNone.FlippedHorizontally().Rotated(1),
         [](const QImage& image) {
             // Here the flip takes (0, 0) to (4, 0) first and the turn then takes it to (2, 4),
             // the opposite corner from the case above.
             return image.mirrored(true, false).transformed(QTransform().rotate(90));
         }},
    };
}

// A 5 x 3 image of distinct samples, each drawn as a distinct gray.
Image SmallImage() {
    Image image;
    // The sides differ so that a quarter turn also changes the size, from 5 x 3 to 3 x 5.
    image.Create(5, 3);
    for (int i = 0; i < 15; ++i)
        image[static_cast<size_t>(i)] = static_cast<unsigned short>(1024 + 16 * i);
    return image;
}

// The same image as a picture, one gray per sample as the window draws it.
QImage AsPicture(const Image& image, const ViewSettings& view) {
    // view.transform is not applied here: the references expect the picture in its stored
    // orientation.
    QImage picture(image.m_nWidth, image.m_nHeight, QImage::Format_RGB32);
    CWindowTable table;
    table.Update(view.level, view.width, false);
    for (int y = 0; y < image.m_nHeight; ++y)
        for (int x = 0; x < image.m_nWidth; ++x)
            picture.setPixel(x, y, table.Pixel(image[size_t(y) * image.m_nWidth + x]));
    return picture;
}

const ViewSettings kWindow{.level = 1024 + 112, .width = 256, .zoom = 20};

} // namespace

TEST(ViewTransform, TheImageIsDrawnAsQtTurnsAPicture) {
    const Image image = SmallImage();
    CViewportComposer composer(QGuiApplication::font());
    for (const Turn& turn : Turns()) {
        SCOPED_TRACE(turn.desc);
        ViewSettings view = kWindow;
        view.transform = turn.transform;
        CDIBSectionLite surface;
        // The surface keeps the stored size even for a quarter turn; the transform reaches the
        // composer only through the view.
        surface.Create24Bit(image.m_nWidth, image.m_nHeight);
        const QImage picture = composer.Compose(image, surface, view, {});
        const QImage expected = turn.reference(AsPicture(image, view));
        // The model of the size takes the stored sides and returns the turned ones, 3 and 5 after
        // a quarter turn.
        ASSERT_EQ(turn.transform.DisplayedWidth(5, 3), expected.width());
        ASSERT_EQ(turn.transform.DisplayedHeight(5, 3), expected.height());
        // Zoom 20: each displayed pixel covers 2 x 2 picture pixels (clear of the texts'
        // column at 5..).
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                EXPECT_EQ(picture.pixel(2 * x + 1, 2 * y + 1), expected.pixel(x, y))
                    << "at " << x << ", " << y;
        // The first column past the image is 6 after a quarter turn and 10 otherwise. Row 1 lies
        // above the first text line, which starts at row 5.
        EXPECT_EQ(picture.pixel(2 * expected.width(), 1), qRgb(0, 0, 0));
    }
}

TEST(ViewTransform, TheValueUnderTheMouseIsThatOfTheTurnedPixel) {
    const Image image = SmallImage();
    for (const Turn& turn : Turns()) {
        SCOPED_TRACE(turn.desc);
        const QImage expected = turn.reference(AsPicture(image, kWindow));
        // The model is given the stored size, not the turned one, and applies the turn itself.
        const CViewportModel model(5, 3, 20, 0, 0, {}, turn.transform);
        const QImage own = AsPicture(image, kWindow);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const std::optional<ImagePixel> pixel = model.ImagePixelAt(2 * x + 1, 2 * y);
                ASSERT_TRUE(pixel);
                // The probe answers in stored coordinates, so its pixel is looked up in the
                // unturned picture. After a clockwise turn, viewport point (5, 0) lies on
                // displayed pixel (2, 0), which is stored pixel (0, 0).
                EXPECT_EQ(own.pixel(pixel->column, pixel->row), expected.pixel(x, y));
            }
        EXPECT_FALSE(model.ImagePixelAt(2 * expected.width(), 0));
    }
}

TEST(ViewTransform, ViewportAndImagePointsMapBothWays) {
    for (const Turn& turn : Turns()) {
        SCOPED_TRACE(turn.desc);
        // At zoom 25 the sides are 12 and 7 pixels, both larger than the viewport's 4. Pan -3 is
        // thus within the limits in every turn, just at the limit 4 - 7 when the image stands
        // upright.
        const CViewportModel model(5, 3, 25, -3, 0, {4, 4}, turn.transform);
        for (const ImagePoint point : {ImagePoint{0, 0}, ImagePoint{2.5, 1.25}, ImagePoint{5, 3}}) {
            // The mapping must not clip: untransformed, the corner (5, 3) falls outside the 4 x 4
            // viewport and still has to come back.
            const ImagePoint shown = model.ToViewport(point);
            const ImagePoint back = model.ToImage(shown.x, shown.y);
            EXPECT_NEAR(back.x, point.x, 1e-9);
            EXPECT_NEAR(back.y, point.y, 1e-9);
        }
        // The centre of the pixel under a viewport point is the point that maps to it.
        const std::optional<ImagePixel> pixel = model.ImagePixelAt(1, 2);
        ASSERT_TRUE(pixel);
        // Adding 0.5 aims at the middle of the pixel, so cutting the result to whole numbers stays
        // inside it. Untransformed, (1, 2) names column 1, row 0, and its centre is cut to (0, 1),
        // which names the same pixel.
        const ImagePoint centre = model.ToViewport({pixel->column + 0.5, pixel->row + 0.5});
        EXPECT_EQ(model.ImagePixelAt(int(centre.x), int(centre.y)), pixel);
    }
}

TEST(ViewTransform, OrientationLabelsFollowTheTurn) {
    StudyInfo axial;
    // Rows run towards the patient's left and columns towards the back, so the stored image has L
    // at the right edge and P at the bottom.
    axial.imageOrientation = std::array<double, 6>{1, 0, 0, 0, 1, 0};
    // Labels travel with their edges: a clockwise turn carries the left edge's [R] to the top and
    // the bottom edge's [P] to the left.
    const struct {
        const char* desc;
        ViewTransform transform;
        std::array<const char*, 4> expected; // left, right, top, bottom
    } cases[] = {
        {"as stored", kNone, {"[R]", "[L]", "[A]", "[P]"}},
        {"a quarter turn clockwise", kNone.Rotated(1), {"[P]", "[A]", "[R]", "[L]"}},
        {"a half turn", kNone.Rotated(2), {"[L]", "[R]", "[P]", "[A]"}},
        {"a quarter turn anticlockwise", kNone.Rotated(-1), {"[A]", "[P]", "[L]", "[R]"}},
        {"four quarter turns",
         kNone.Rotated(1).Rotated(1).Rotated(1).Rotated(1),
         {"[R]", "[L]", "[A]", "[P]"}},
        {"flipped left to right", kNone.FlippedHorizontally(), {"[L]", "[R]", "[A]", "[P]"}},
        {"flipped top to bottom", kNone.FlippedVertically(), {"[R]", "[L]", "[P]", "[A]"}},
        {"clockwise, then flipped top to bottom",
         kNone.Rotated(1).FlippedVertically(),
         {"[P]", "[A]", "[L]", "[R]"}},
        {"inverting leaves the labels", kNone.Inverted(), {"[R]", "[L]", "[A]", "[P]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        const auto texts = OverlayTexts(axial, nullptr, {}, c.transform);
        // The edge labels are texts 11 to 14, in the order of the expected array. A text line
        // added before them shifts these indices.
        for (size_t edge = 0; edge < 4; ++edge)
            EXPECT_EQ(texts[11 + edge].text, c.expected[edge]) << "edge " << edge;
    }
}

TEST(ViewTransform, InvertDrawsTheGrayScaleReversedAndTwiceRestoresIt) {
    const Image image = SmallImage();
    CViewportComposer composer(QGuiApplication::font());
    ViewSettings view = kWindow;
    CDIBSectionLite surface;
    surface.Create24Bit(image.m_nWidth, image.m_nHeight);
    const QImage plain = composer.Compose(image, surface, view, {});
    view.transform = kNone.Inverted();
    const QImage inverted = composer.Compose(image, surface, view, {});
    // The two points lie in the first and the last image pixel, (0, 0) and (4, 2), at two screen
    // pixels per sample.
    EXPECT_EQ(qRed(inverted.pixel(1, 1)), 255 - qRed(plain.pixel(1, 1)));
    EXPECT_EQ(qRed(inverted.pixel(9, 5)), 255 - qRed(plain.pixel(9, 5)));
    EXPECT_EQ(inverted.pixel(20, 20), qRgb(0, 0, 0)); // beside the image: black still
    // Inverted() toggles the state it finds, so the second call has to give the plain picture
    // again, texts included.
    view.transform = view.transform.Inverted();
    EXPECT_EQ(composer.Compose(image, surface, view, {}), plain);
}
