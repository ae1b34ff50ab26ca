#include "display/DefaultWindow.h"
#include "display/WindowLevel.h"

#include <gtest/gtest.h>

namespace {

Zentrel::CGrayImage<unsigned short> ImageOf(std::initializer_list<int> modalityValues) {
    Zentrel::CGrayImage<unsigned short> image;
    image.Create(static_cast<int>(modalityValues.size()), 1);
    auto sample = image.begin();
    for (int value : modalityValues)
        *sample++ = static_cast<unsigned short>(value + 1024);
    return image;
}

} // namespace

TEST(DefaultWindow, AStoredWindowIsKept) {
    StudyInfo info;
    info.windowCenter = 40;
    info.windowWidth = 400;
    EXPECT_EQ(DefaultWindow(info, ImageOf({-1000, 3000})), (Window{40, 400}));
    info.windowWidth = -5; // kept with its sign, as the file gives it
    EXPECT_EQ(DefaultWindow(info, ImageOf({-1000, 3000})), (Window{40, -5}));
}

TEST(DefaultWindow, WithoutAStoredWindowItSpansTheModalityValues) {
    const struct {
        const char* desc;
        Zentrel::CGrayImage<unsigned short> image;
        Window expected;
    } cases[] = {
        {"CT from air to bone", ImageOf({-1000, 0, 1000}), {0, 2000}},
        {"odd span, half rounded up", ImageOf({0, 101}), {51, 101}},
        {"negative odd span", ImageOf({-7, -2}), {-4, 5}},
        {"uniform image: width 1", ImageOf({300, 300}), {300, 1}},
        {"no image keeps the file's zeros", ImageOf({}), {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultWindow(StudyInfo{}, c.image), c.expected) << c.desc;
}

// The smallest value shows black and the largest white, for every span up to 4,000.
TEST(DefaultWindow, SmallestShowsBlackAndLargestWhite) {
    for (int low : {-1024, -3, 0, 7}) {
        for (int span = 1; span <= 4000; ++span) {
            const Window window = DefaultWindow(StudyInfo{}, ImageOf({low, low + span}));
            ASSERT_EQ(
                MapWindowLevel(static_cast<unsigned short>(low + 1024), window.level, window.width),
                0)
                << low << " + " << span;
            ASSERT_EQ(MapWindowLevel(static_cast<unsigned short>(low + span + 1024), window.level,
                                     window.width),
                      255)
                << low << " + " << span;
        }
    }
}
