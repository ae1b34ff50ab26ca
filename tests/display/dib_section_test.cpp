#include "display/DibSection.h"

#include <gtest/gtest.h>

namespace {

QImage Black(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

TEST(DibSection, CreateRefusesNegativeSizes) {
    CDIBSectionLite surface;
    EXPECT_TRUE(surface.IsEmpty());
    EXPECT_TRUE(surface.Create24Bit(3, 2));
    EXPECT_EQ(surface.Width(), 3);
    EXPECT_FALSE(surface.Create24Bit(-1, 2));
    EXPECT_TRUE(surface.IsEmpty());
    EXPECT_FALSE(surface.Create24Bit(2, -1));
    EXPECT_TRUE(surface.IsEmpty());
}

TEST(DibSection, EmptySurfaceDrawsNothing) {
    CDIBSectionLite surface;
    EXPECT_TRUE(surface.SetPixelColor(0, 0, 0xFFFFFF));
    QImage target = Black(4, 4);
    EXPECT_EQ(surface.StretchDraw(target, 0, 0, 4, 4), 0);
    EXPECT_EQ(target, Black(4, 4));
}

TEST(DibSection, ColoursAreBgrWordsAndRowZeroIsTheTop) {
    CDIBSectionLite surface;
    ASSERT_TRUE(surface.Create24Bit(2, 2));
    surface.SetPixelColor(0, 0, 0x00332211); // red 0x11, green 0x22, blue 0x33
    surface.SetPixelColor(1, 0, 0x000000FF);
    surface.SetPixelColor(0, 1, 0x00FF0000);
    surface.SetPixelColor(1, 1, 0x0000FF00);
    QImage target = Black(2, 2);
    surface.StretchDraw(target, 0, 0, 2, 2);
    EXPECT_EQ(target.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
    EXPECT_EQ(target.pixel(1, 0), qRgb(0xFF, 0, 0));
    EXPECT_EQ(target.pixel(0, 1), qRgb(0, 0, 0xFF));
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 0xFF, 0));
}

// Destination pixel d of a stretch to extent E takes source pixel floor((d - offset) * size / E):
// whole pixels repeat when enlarging and drop when shrinking, never blend.
TEST(DibSection, StretchRepeatsOrDropsWholePixels) {
    CDIBSectionLite surface;
    ASSERT_TRUE(surface.Create24Bit(4, 1));
    for (int x = 0; x < 4; ++x)
        surface.SetPixelColor(x, 0, 0x010101u * (10 * (x + 1)));
    const struct {
        int offset;
        int extent;
        std::vector<int> expected; // gray of destination pixels 0..7; 0 where not drawn
    } cases[] = {
        {0, 4, {10, 20, 30, 40, 0, 0, 0, 0}},
        {0, 6, {10, 10, 20, 30, 30, 40, 0, 0}},
        {0, 2, {10, 30, 0, 0, 0, 0, 0, 0}},
        {2, 3, {0, 0, 10, 20, 30, 0, 0, 0}},
        {-3, 8, {20, 30, 30, 40, 40, 0, 0, 0}},
        {6, 8, {0, 0, 0, 0, 0, 0, 10, 10}},
    };
    for (const auto& c : cases) {
        QImage target = Black(8, 1);
        surface.StretchDraw(target, c.offset, 0, c.extent, 1);
        for (int d = 0; d < 8; ++d)
            EXPECT_EQ(qRed(target.pixel(d, 0)), c.expected[d])
                << "offset " << c.offset << " extent " << c.extent << " pixel " << d;
    }
}
