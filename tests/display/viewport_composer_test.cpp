#include "display/OverlayTexts.h"
#include "display/ViewportComposer.h"
#include "display/WindowLevel.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <set>

using Image = Zentrel::CGrayImage<unsigned short>;

namespace {

// Rows the texts occupy: each line's band is 15 pixels from its top.
bool InTextBand(int y) {
    for (int top : {5, 20, 35, 50, 65, 80, 95, 120, 135, 150, 246, 492})
        if (y >= top && y < top + 15)
            return true;
    return false;
}

Image MakeImage(int width, int height, const std::function<int(int, int)>& sample) {
    Image image;
    image.Create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y * width + x] = static_cast<unsigned short>(sample(x, y));
    return image;
}

class Composer : public testing::Test {
protected:
    QImage Compose(const Image& image, const ViewSettings& view, const StudyInfo& info = {}) {
        CDIBSectionLite surface;
        surface.Create24Bit(image.m_nWidth, image.m_nHeight);
        return m_composer.Compose(image, surface, view, info);
    }
    static int Gray(const QImage& picture, int x, int y) { return qRed(picture.pixel(x, y)); }

    CViewportComposer m_composer{QGuiApplication::font()};
};

const std::array<double, 6> kAxial{1, 0, 0, 0, 1, 0};

// Samples that the window in use maps to distinct levels: sample = 1024 + x gives the ramp.
const ViewSettings kWideWindow{.level = 2048, .width = 4097};

} // namespace

TEST_F(Composer, ImageAtZoomTenCoversItsOwnSize) {
    const Image image = MakeImage(256, 256, [](int, int) { return 324; }); // lung: 128
    const QImage picture = Compose(image, ViewSettings{});
    EXPECT_EQ(Gray(picture, 255, 200), 128);
    EXPECT_EQ(Gray(picture, 200, 255), 128);
    EXPECT_EQ(picture.pixel(256, 200), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(200, 256), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(400, 400), qRgb(0, 0, 0));
}

TEST_F(Composer, ZoomStretchesByNearestPixel) {
    const Image image = MakeImage(512, 512, [](int x, int y) { return 1024 + 2 * x + y % 2; });
    ViewSettings view = kWideWindow;
    view.zoom = 15; // 768 x 768: the top-left 512 x 512 of it is shown
    const QImage picture = Compose(image, view);
    for (int d : {170, 300, 511}) {
        const int source = d * 512 / 768;
        EXPECT_EQ(Gray(picture, d, 300),
                  MapWindowLevel(static_cast<unsigned short>(1024 + 2 * source), 2048, 4097));
    }
}

TEST_F(Composer, ZoomedSizeTruncates) {
    const Image wide = MakeImage(333, 333, [](int, int) { return 4000; });
    ViewSettings view;
    view.zoom = 3; // 999 / 10 = 99
    const QImage picture = Compose(wide, view);
    EXPECT_EQ(Gray(picture, 98, 98), 255);
    EXPECT_EQ(Gray(picture, 99, 98), 0);
    EXPECT_EQ(Gray(picture, 98, 99), 0);

    const Image flat = MakeImage(300, 7, [](int, int) { return 4000; });
    view.zoom = 1; // height 7 / 10 = 0: nothing of the image is drawn
    const QImage nothing = Compose(flat, view);
    EXPECT_EQ(Gray(nothing, 10, 0), 0);
}

TEST_F(Composer, PanMovesTheImage) {
    const Image image = MakeImage(1024, 1024, [](int x, int y) { return 1024 + x + y; });
    ViewSettings view = kWideWindow;
    view.panX = -100;
    view.panY = 50;
    const QImage picture = Compose(image, view);
    for (auto [x, y] : {std::pair{300, 60}, {511, 400}, {200, 300}})
        EXPECT_EQ(
            Gray(picture, x, y),
            MapWindowLevel(static_cast<unsigned short>(1024 + (x + 100) + (y - 50)), 2048, 4097));
    EXPECT_EQ(Gray(picture, 300, 49), 0) << "above the image stays black";
}

TEST_F(Composer, PresetWindowAndInversion) {
    Image image = MakeImage(512, 512, [](int x, int) { return x < 256 ? 124 : 524; });
    const QImage normal = Compose(image, ViewSettings{}); // lung: 96 and 159
    EXPECT_EQ(Gray(normal, 200, 300), 96);
    EXPECT_EQ(Gray(normal, 400, 300), 159);
    image.m_bInverted = true;
    const QImage inverted = Compose(image, ViewSettings{});
    EXPECT_EQ(Gray(inverted, 200, 300), 255 - 96);
    EXPECT_EQ(Gray(inverted, 400, 300), 255 - 159);
}

// Over a black image, the texts leave light pixels in their own rows only, in one colour.
TEST_F(Composer, TextsAndMarkersStayInTheirRows) {
    const Image black = MakeImage(512, 512, [](int, int) { return 0; });
    StudyInfo info;
    info.patientName = L"Doe^John";
    info.patientId = L"12345";
    info.patientBirthDate = L"19700101";
    info.patientSex = L"M";
    info.studyDate = L"20240102";
    info.acquisitionTime = L"101010";
    info.seriesDescription = L"Chest";
    info.imageOrientation = kAxial;
    ViewSettings view;
    view.level = 3000; // everything black
    const QImage picture = Compose(black, view, info);
    std::vector<int> lightPerRow(512, 0);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            if (picture.pixel(x, y) != qRgb(0, 0, 0)) {
                EXPECT_EQ(picture.pixel(x, y), qRgb(0xDD, 0xDD, 0xDD)) << x << "," << y;
                ++lightPerRow[y];
            }
        }
    }
    for (int y = 0; y < 512; ++y) {
        if (!InTextBand(y)) {
            EXPECT_EQ(lightPerRow[y], 0) << "row " << y;
        }
    }
    for (int top : {5, 20, 35, 50, 65, 80, 95, 120, 135, 150, 246, 492}) {
        const int light =
            std::accumulate(lightPerRow.begin() + top, lightPerRow.begin() + top + 15, 0);
        EXPECT_GT(light, 0) << "line at " << top;
    }
    // The markers stand at the left and right edges, and in the middle of the top and bottom.
    auto lightIn = [&](int x0, int x1, int top) {
        for (int y = top; y < top + 15; ++y)
            for (int x = x0; x < x1; ++x)
                if (picture.pixel(x, y) != qRgb(0, 0, 0))
                    return true;
        return false;
    };
    EXPECT_TRUE(lightIn(0, 40, 246));
    EXPECT_TRUE(lightIn(490, 512, 246));
    EXPECT_FALSE(lightIn(40, 490, 246));
    EXPECT_TRUE(lightIn(240, 272, 492));
    EXPECT_FALSE(lightIn(0, 240, 492));
    EXPECT_FALSE(lightIn(272, 512, 492));
    EXPECT_TRUE(lightIn(240, 272, 5));
}

// A standard axial image shows "[R]" and "[L]" exactly where one-letter markers are drawn with
// their top-left corners at (5, 246) and (492, 246); longer markers on the right end where
// "[L]" ends.
TEST_F(Composer, AxialMarkersKeepTheirPlaceAndRightMarkersEndAtTheEdge) {
    const Image black = MakeImage(16, 16, [](int, int) { return 0; });
    auto markerRows = [&](const StudyInfo& info) {
        return Compose(black, ViewSettings{}, info).copy(0, 246, 512, 15);
    };
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    auto drawn = [&](const std::vector<std::pair<int, QString>>& texts) {
        QImage rows(512, 15, QImage::Format_RGB32);
        rows.fill(Qt::black);
        QPainter painter(&rows);
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(0xDDDDDD));
        for (const auto& [x, text] : texts)
            painter.drawText(QRect(x, 0, 512 - x, 15), Qt::AlignLeft | Qt::AlignTop, text);
        return rows;
    };
    StudyInfo axial;
    axial.imageOrientation = kAxial;
    EXPECT_EQ(markerRows(axial), drawn({{5, "[R]"}, {492, "[L]"}}));

    StudyInfo oblique;
    oblique.imageOrientation = std::array<double, 6>{0.8, 0.6, 0, 0, 0, -1};
    const QFontMetrics metrics(font);
    const int end = 492 + metrics.horizontalAdvance("[L]");
    EXPECT_EQ(markerRows(oblique),
              drawn({{5, "[RA]"}, {end - metrics.horizontalAdvance("[LP]"), "[LP]"}}));
}

// On a viewport of another size the header block stays at the top left and each marker stands
// at the middle of its edge: [R] and [L] 10 pixels above the middle, [A] and [P] centred.
TEST_F(Composer, MarkersStandAtTheMiddleOfTheEdgesOfAnyViewport) {
    const Image black = MakeImage(16, 16, [](int, int) { return 0; });
    StudyInfo info;
    info.patientName = L"Doe^John";
    info.imageOrientation = kAxial;
    const QImage picture = Compose(black, ViewSettings{.viewport = {900, 600}}, info);
    ASSERT_EQ(picture.size(), QSize(900, 600));
    // The columns lit in rows top..top+14, left of x1 and from x0 on.
    auto litColumns = [&](int top, int x0, int x1) {
        std::vector<int> columns;
        for (int x = x0; x < x1; ++x)
            for (int y = top; y < top + 15; ++y)
                if ((picture.pixel(x, y) & 0xFFFFFF) == 0xDDDDDD) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    const std::vector<int> side = litColumns(290, 0, 900);
    ASSERT_FALSE(side.empty());
    EXPECT_LT(side.front(), 10) << "[R] at the left edge";
    EXPECT_GE(side.back(), 885) << "[L] ends at the right edge";
    EXPECT_TRUE(litColumns(290, 40, 860).empty()) << "nothing between them";
    for (int top : {5, 580}) {
        const std::vector<int> marker = litColumns(top, 300, 900);
        ASSERT_FALSE(marker.empty()) << top;
        EXPECT_NEAR((marker.front() + marker.back()) / 2.0, 450, 2) << top;
    }
    EXPECT_FALSE(litColumns(5, 5, 100).empty()) << "the patient's name at the top left";
}

// A picture for a screen of twice the density has twice the pixels a side and says so: the
// image is stretched into device pixels (at 50 % a 200-pixel row shows all its 200 pixels, not
// every second one) and the texts are drawn at that resolution, twice as tall.
TEST_F(Composer, HighDensityPicturesAreComposedInDevicePixels) {
    const Image ramp = MakeImage(200, 100, [](int x, int) { return 1024 + 1 + x; });
    StudyInfo info;
    info.patientName = L"Doe^John";
    // Under level 128, width 257 the value v shows gray level v.
    const ViewSettings view{.level = 128, .width = 257, .zoom = 5, .viewport = {300, 256}};
    auto columnsShown = [](const QImage& picture, int y) {
        std::set<int> levels;
        for (int x = 0; x < picture.width(); ++x)
            levels.insert(qRed(picture.pixel(x, y)));
        return levels.size();
    };
    // The rows the patient's name lights, in its line's band.
    auto nameRows = [](const QImage& picture, int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < picture.width() / 2; ++x)
                if ((picture.pixel(x, y) & 0xFFFFFF) == 0xDDDDDD) {
                    ++rows;
                    break;
                }
        return rows;
    };
    const QImage single = Compose(ramp, view, info);
    ViewSettings doubled = view;
    doubled.scale = 2;
    const QImage dense = Compose(ramp, doubled, info);
    ASSERT_EQ(dense.size(), QSize(600, 512));
    EXPECT_EQ(dense.devicePixelRatio(), 2.0);
    EXPECT_EQ(single.devicePixelRatio(), 1.0);
    // Rows below the texts; black beyond the image adds one level.
    EXPECT_EQ(columnsShown(single, 40), 100u + 1);
    EXPECT_EQ(columnsShown(dense, 80), 200u + 1);
    const int singleRows = nameRows(single, 5, 20);
    EXPECT_GT(singleRows, 5);
    EXPECT_NEAR(nameRows(dense, 10, 40), 2 * singleRows, 3) << "hinting may differ a little";
}

TEST_F(Composer, EmptyTextsDrawNothingAndLongOnesReachTheEdge) {
    const Image black = MakeImage(16, 16, [](int, int) { return 0; });
    StudyInfo info;
    info.patientName = std::wstring(200, L'W');
    const QImage picture = Compose(black, ViewSettings{}, info);
    bool reachesEdge = false;
    for (int y = 5; y < 20; ++y)
        reachesEdge |=
            picture.pixel(511, y) != qRgb(0, 0, 0) || picture.pixel(510, y) != qRgb(0, 0, 0);
    EXPECT_TRUE(reachesEdge);
    for (int y = 20; y < 35; ++y) // the empty patient ID
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(picture.pixel(x, y), qRgb(0, 0, 0));
}

// "Level:" and "Width:" name the window the picture is drawn with, not the file's stored one.
TEST_F(Composer, TextsShowTheWindowInUse) {
    StudyInfo info;
    info.windowCenter = 1024;
    info.windowWidth = 4095;
    info.pixelSpacing = 0.703125;
    const ViewSettings lung{.level = -700, .width = 1600};
    const ViewSettings table{.lut = std::make_shared<VoiLut>(VoiLut{0, 8, {0, 255}})};
    const struct {
        const char* desc;
        const ViewSettings* view;
        QString level;
        QString width;
    } cases[] = {{"linear window", &lung, "Level: -700", "Width: 1600"},
                 {"VOI LUT", &table, "VOI LUT", ""},
                 {"colour: no window", nullptr, "", ""}};
    for (const auto& c : cases) {
        const auto texts = OverlayTexts(info, c.view);
        EXPECT_EQ(texts[7].text, c.level) << c.desc;
        EXPECT_EQ(texts[8].text, c.width) << c.desc;
        EXPECT_EQ(texts[9].text, "Spacing: 0.7031") << c.desc;
    }
    // The picture follows: another window redraws the level line.
    const Image black = MakeImage(64, 64, [](int, int) { return 0; });
    ViewSettings one;
    one.level = 3000, one.width = 2;
    ViewSettings other;
    other.level = 2000, other.width = 2;
    EXPECT_NE(Compose(black, one, info).copy(0, 120, 200, 15),
              Compose(black, other, info).copy(0, 120, 200, 15));
}

// Every text pixel is light, and the pixels around it dark, over black and over white alike.
TEST_F(Composer, TextsAreOutlinedSoTheyReadOnAnyImage) {
    StudyInfo info;
    info.patientName = L"Outlined^Name";
    const ViewSettings view{.level = 0, .width = 1};
    const QImage overBlack = Compose(MakeImage(64, 64, [](int, int) { return 0; }), view, info);
    const QImage overWhite = Compose(MakeImage(64, 64, [](int, int) { return 4000; }), view, info);
    int lit = 0;
    for (int y = 5; y < 20; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool text = overBlack.pixel(x, y) == qRgb(221, 221, 221);
            ASSERT_EQ(overWhite.pixel(x, y) == qRgb(221, 221, 221), text) << x << "," << y;
            if (!text)
                continue;
            ++lit;
            // A light pixel on white is told apart by a dark neighbour.
            bool darkNeighbour = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    darkNeighbour |= overWhite.pixel(x + dx, y + dy) == qRgb(0, 0, 0);
            EXPECT_TRUE(darkNeighbour) << x << "," << y;
        }
    }
    EXPECT_GT(lit, 20);
}

// The file's table maps each modality value (sample - 1024); MONOCHROME1 inverts its output.
TEST_F(Composer, VoiLutMapsModalityValues) {
    // Modality values 10..13 map to 0, 85, 170, 255 of 8 bits; below and above clamp.
    auto lut = std::make_shared<VoiLut>(VoiLut{10, 8, {0, 85, 170, 255}});
    Image image = MakeImage(6, 1, [](int x, int) { return 1024 + 9 + x; });
    const ViewSettings view{.lut = lut};
    QImage picture = Compose(image, view);
    const int expected[] = {0, 0, 85, 170, 255, 255};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(Gray(picture, x, 0), expected[x]) << x;
    image.m_bInverted = true;
    picture = Compose(image, view);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(Gray(picture, x, 0), 255 - expected[x]) << x;
}

// Overlay pixels take the overlay colour where the image pixel under them is set, at any zoom
// and pan, over gray and colour images, unless overlays are hidden.
TEST_F(Composer, OverlaysFollowTheImageAndCanBeHidden) {
    StudyInfo info;
    info.overlays = {4, 4, std::vector<uint8_t>(16, 0)};
    info.overlays.bits[2 * 4 + 1] = 1; // column 1, row 2
    const Image image = MakeImage(4, 4, [](int, int) { return 1024; });
    ViewSettings view{.level = 0, .width = 1};
    view.zoom = 20; // each image pixel is 2 x 2
    view.panX = 10;
    view.panY = 20;
    const QRgb overlay = qRgb(255, 0, 255);
    const QImage picture = Compose(image, view, info);
    for (int y = 20; y < 28; ++y)
        for (int x = 10; x < 18; ++x) {
            const bool set = (x - 10) / 2 == 1 && (y - 20) / 2 == 2;
            EXPECT_EQ(picture.pixel(x, y) == overlay, set) << x << "," << y;
        }
    Zentrel::CColourImage colour;
    colour.Create(4, 4);
    CDIBSectionLite surface;
    surface.Create24Bit(4, 4);
    EXPECT_EQ(m_composer.Compose(colour, surface, view, info).pixel(12, 24), overlay);
    view.overlays = false;
    EXPECT_EQ(Compose(image, view, info).pixel(12, 24), qRgb(255, 255, 255));
}

// Below the spacing line, the frame on display for a file of several frames only.
TEST_F(Composer, FrameLineOnlyForSeveralFrames) {
    StudyInfo info;
    EXPECT_EQ(OverlayTexts(info, nullptr)[10].text, "");
    info.frameCount = 13;
    info.frame = 1;
    EXPECT_EQ(OverlayTexts(info, nullptr)[10].text, "Frame: 2 / 13");
    EXPECT_EQ(OverlayTexts(info, nullptr)[10].position, QPoint(5, 165));
    const Image black = MakeImage(64, 64, [](int, int) { return 0; });
    ViewSettings view;
    view.level = 3000; // everything black
    const QImage picture = Compose(black, view, info);
    int light = 0;
    for (int y = 165; y < 180; ++y)
        for (int x = 0; x < 200; ++x)
            light += picture.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_GT(light, 0);
}

TEST_F(Composer, EmptySurfaceShowsTextsOnly) {
    const Image image = MakeImage(64, 64, [](int, int) { return 4000; });
    CDIBSectionLite empty;
    StudyInfo info;
    info.patientName = L"X";
    const QImage picture = m_composer.Compose(image, empty, ViewSettings{}, info);
    EXPECT_EQ(picture.pixel(40, 40), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(300, 300), qRgb(0, 0, 0));
}

// A colour image is stretched like a gray one and carries the same texts, whatever the window.
TEST_F(Composer, ColourImageIgnoresTheWindowAndCarriesTheTexts) {
    Zentrel::CColourImage colour;
    colour.Create(1024, 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            colour.m_pixels[size_t(y) * 1024 + x] = qRgb(x % 256, y % 256, 99);
    StudyInfo info;
    info.patientName = L"Colour^Texts";
    info.windowCenter = 40;
    ViewSettings view;
    view.zoom = 5; // 512 x 512
    view.panX = 0;
    CDIBSectionLite surface;
    surface.Create24Bit(1024, 1024);
    const QImage picture = m_composer.Compose(colour, surface, view, info);
    for (auto [x, y] : {std::pair{300, 300}, {511, 400}, {250, 511}})
        EXPECT_EQ(picture.pixel(x, y), qRgb(x * 2 % 256, y * 2 % 256, 99)) << x << "," << y;
    view.level = 3000;
    view.width = 2;
    EXPECT_EQ(m_composer.Compose(colour, surface, view, info), picture);

    // The name lights the pixels it lights over a black gray image.
    const QImage texts = Compose(MakeImage(1024, 1024, [](int, int) { return 0; }), view, info);
    int lit = 0;
    for (int y = 5; y < 20; ++y)
        for (int x = 0; x < 512; ++x)
            if (texts.pixel(x, y) == qRgb(221, 221, 221)) {
                EXPECT_EQ(picture.pixel(x, y), qRgb(221, 221, 221)) << x << "," << y;
                ++lit;
            }
    EXPECT_GT(lit, 20);
}
