#include "display/DibSection.h"

#include <gtest/gtest.h>

using Image = Zentrel::CGrayImage<unsigned short>;

namespace {

QImage Black(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// A window under which sample 1024 + v shows gray level v for v in 0..255.
CWindowTable IdentityLevels() {
    CWindowTable levels;
    levels.Update(128, 257, false);
    return levels;
}

Image Row(std::vector<int> levels) {
    Image image;
    image.Create(static_cast<int>(levels.size()), 1);
    for (size_t i = 0; i < levels.size(); ++i)
        image[i] = static_cast<unsigned short>(1024 + levels[i]);
    return image;
}

// A colour whose channels differ, standing for gray level v.
QRgb Tint(int v) {
    return v ? qRgb(v, 255 - v, v / 2) : qRgb(0, 0, 0);
}

// A colour row whose pixel i is Tint(levels[i]).
Zentrel::CColourImage ColourRow(std::vector<int> levels) {
    Zentrel::CColourImage image;
    image.Create(static_cast<int>(levels.size()), 1);
    for (size_t i = 0; i < levels.size(); ++i)
        image.m_pixels[i] = Tint(levels[i]);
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

TEST(DibSection, EmptyOrMismatchedSurfaceDrawsNothing) {
    const Image image = Row({255, 255});
    const CWindowTable levels = IdentityLevels();
    CDIBSectionLite surface;
    QImage target = Black(4, 4);
    EXPECT_EQ(surface.StretchDraw(target, 0, 0, 4, 4, image, levels), 0);
    surface.Create24Bit(3, 1); // not the image's size
    EXPECT_EQ(surface.StretchDraw(target, 0, 0, 4, 4, image, levels), 0);
    EXPECT_EQ(target, Black(4, 4));
}

// Destination pixel d of a stretch to extent E takes source pixel floor((d - offset) * size / E):
// whole pixels repeat when enlarging and drop when shrinking, never blend; alike for gray and
// colour images.
TEST(DibSection, StretchRepeatsOrDropsWholePixels) {
    const Image image = Row({10, 20, 30, 40});
    const Zentrel::CColourImage colour = ColourRow({10, 20, 30, 40});
    const CWindowTable levels = IdentityLevels();
    const struct {
        int offset;
        int extent;
        std::vector<int> expected; // gray of destination pixels 0..7; 0 where not drawn
    } cases[] = {
        {0, 4, {10, 20, 30, 40, 0, 0, 0, 0}},   {0, 6, {10, 10, 20, 30, 30, 40, 0, 0}},
        {0, 2, {10, 30, 0, 0, 0, 0, 0, 0}},     {2, 3, {0, 0, 10, 20, 30, 0, 0, 0}},
        {-3, 8, {20, 30, 30, 40, 40, 0, 0, 0}}, {6, 8, {0, 0, 0, 0, 0, 0, 10, 10}},
    };
    CDIBSectionLite surface;
    surface.Create24Bit(4, 1);
    for (const auto& c : cases) {
        QImage target = Black(8, 1);
        surface.StretchDraw(target, c.offset, 0, c.extent, 1, image, levels);
        QImage colourTarget = Black(8, 1);
        surface.StretchDraw(colourTarget, c.offset, 0, c.extent, 1, colour);
        for (int d = 0; d < 8; ++d) {
            EXPECT_EQ(target.pixel(d, 0), qRgb(c.expected[d], c.expected[d], c.expected[d]))
                << "offset " << c.offset << " extent " << c.extent << " pixel " << d;
            EXPECT_EQ(colourTarget.pixel(d, 0), Tint(c.expected[d]))
                << "offset " << c.offset << " extent " << c.extent << " pixel " << d;
        }
    }
}

TEST(DibSection, RowsStretchLikeColumns) {
    Image image;
    image.Create(1, 3);
    for (int y = 0; y < 3; ++y)
        image[y] = static_cast<unsigned short>(1024 + 50 * (y + 1));
    CDIBSectionLite surface;
    surface.Create24Bit(1, 3);
    QImage target = Black(2, 7);
    surface.StretchDraw(target, 0, 1, 2, 6, image, IdentityLevels());
    const int expected[] = {0, 50, 50, 100, 100, 150, 150};
    for (int y = 0; y < 7; ++y) {
        EXPECT_EQ(qRed(target.pixel(0, y)), expected[y]) << y;
        EXPECT_EQ(qRed(target.pixel(1, y)), expected[y]) << y;
    }
}

// A new window over the same view maps again; a recreated surface reads the new samples.
TEST(DibSection, FollowsTheWindowAndTheLoadedSamples) {
    Image image = Row({10, 20});
    CDIBSectionLite surface;
    surface.Create24Bit(2, 1);
    QImage target = Black(2, 1);
    CWindowTable levels = IdentityLevels();
    surface.StretchDraw(target, 0, 0, 2, 1, image, levels);
    EXPECT_EQ(qRed(target.pixel(1, 0)), 20);
    levels.Update(128, 257, true);
    surface.StretchDraw(target, 0, 0, 2, 1, image, levels);
    EXPECT_EQ(qRed(target.pixel(1, 0)), 255 - 20);
    image[1] = 1024 + 99;
    surface.Create24Bit(2, 1);
    surface.StretchDraw(target, 0, 0, 2, 1, image, IdentityLevels());
    EXPECT_EQ(qRed(target.pixel(1, 0)), 99);
}

// Gray and colour images of the surface's size draw in turn over the same view, each from its own
// pixels; a colour image of another size draws nothing.
TEST(DibSection, GrayAndColourImagesTakeTurns) {
    const Image gray = Row({10, 20});
    const Zentrel::CColourImage colour = ColourRow({30, 40});
    CDIBSectionLite surface;
    surface.Create24Bit(2, 1);
    QImage target = Black(2, 1);
    EXPECT_EQ(surface.StretchDraw(target, 0, 0, 2, 1, gray, IdentityLevels()), 1);
    EXPECT_EQ(target.pixel(1, 0), qRgb(20, 20, 20));
    EXPECT_EQ(surface.StretchDraw(target, 0, 0, 2, 1, colour), 1);
    EXPECT_EQ(target.pixel(1, 0), Tint(40));
    surface.StretchDraw(target, 0, 0, 2, 1, gray, IdentityLevels());
    EXPECT_EQ(target.pixel(1, 0), qRgb(20, 20, 20));

    QImage untouched = Black(4, 4);
    EXPECT_EQ(surface.StretchDraw(untouched, 0, 0, 4, 4, ColourRow({1, 2, 3})), 0);
    EXPECT_EQ(untouched, Black(4, 4));
}

// Whatever the surface drew before (a pan reads the image, the second stretch of a view keeps its
// samples, later windows reuse them), each stretch draws what a new surface draws: steps of a
// drag, of the window, and back to an earlier view, enlarged, shrunk and turned.
TEST(DibSection, EachStretchDrawsAsAFreshSurface) {
    Image image;
    image.Create(5, 4);
    for (int i = 0; i < 20; ++i)
        image[static_cast<size_t>(i)] = static_cast<unsigned short>(1024 + 12 * i);
    struct Step {
        int x, y, w, h, level;
        ViewTransform turn;
    };
    const ViewTransform quarter = ViewTransform{}.Rotated(1);
    const Step steps[] = {
        {-1, 0, 15, 12, 128, {}},   {-2, 0, 15, 12, 128, {}},   {-2, 0, 15, 12, 100, {}},
        {-2, 0, 15, 12, 90, {}},    {-1, 0, 15, 12, 90, {}},    {0, -1, 3, 2, 90, {}},
        {0, -1, 3, 2, 60, {}},      {0, -1, 3, 2, 60, quarter}, {1, 1, 9, 13, 60, quarter},
        {1, 1, 9, 13, 70, quarter}, {1, 1, 9, 13, 80, quarter}, {-1, 0, 15, 12, 80, {}},
    };
    CDIBSectionLite surface;
    surface.Create24Bit(5, 4);
    CWindowTable levels;
    for (const Step& step : steps) {
        levels.Update(step.level, 257, false);
        QImage drawn = Black(8, 8);
        surface.StretchDraw(drawn, step.x, step.y, step.w, step.h, image, levels, step.turn);
        CDIBSectionLite fresh;
        fresh.Create24Bit(5, 4);
        QImage expected = Black(8, 8);
        fresh.StretchDraw(expected, step.x, step.y, step.w, step.h, image, levels, step.turn);
        EXPECT_EQ(drawn, expected) << step.x << "," << step.y << " level " << step.level;
    }
}
