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

StudyInfo StoringWindows(std::vector<StoredWindow> windows) {
    StudyInfo info;
    info.storedWindows = std::move(windows);
    return info;
}

// The stored windows in turn, round the count; decimals round to whole units, a width below 1
// is raised to 1, and a table's window spans its input.
TEST(DefaultWindow, StoredWindowsComeInTheirOrder) {
    const auto lut = std::make_shared<VoiLut>(VoiLut{-100, 12, std::vector<uint16_t>(400, 0)});
    const StudyInfo info = StoringWindows(
        {{40.0, 400.0, nullptr, L"BRAIN"}, {-599.5, 0.6, nullptr, {}}, {0, 0, lut, L"TABLE"}});
    EXPECT_EQ(DefaultWindowCount(info), 3);
    const Window expected[] = {{40, 400, nullptr}, {-600, 1, nullptr}, {100, 400, lut}};
    for (int choice = 0; choice < 7; ++choice)
        EXPECT_EQ(DefaultWindow(info, ImageOf({-1000, 3000}), choice), expected[choice % 3])
            << choice;
}

TEST(DefaultWindow, WithoutAStoredWindowItSpansTheModalityValues) {
    const struct {
        const char* desc;
        Zentrel::CGrayImage<unsigned short> image;
        std::optional<Window> expected;
    } cases[] = {
        {"CT from air to bone", ImageOf({-1000, 0, 1000}), Window{0, 2000}},
        {"odd span, half rounded up", ImageOf({0, 101}), Window{51, 101}},
        {"negative odd span", ImageOf({-7, -2}), Window{-4, 5}},
        {"uniform image: width 1", ImageOf({300, 300}), Window{300, 1}},
        {"no image: no window", ImageOf({}), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultWindowCount(StudyInfo{}), 1) << c.desc;
        EXPECT_EQ(DefaultWindow(StudyInfo{}, c.image), c.expected) << c.desc;
    }
}

// The extremes count wherever they lie (in a block of samples taken together or in those left
// after the last block), up to the ends of the sample range.
TEST(DefaultWindow, SpanFindsTheExtremesAnywhere) {
    for (const size_t count : {2, 16, 37}) {
        for (const size_t lowAt : {size_t{0}, count / 2, count - 1}) {
            for (const size_t highAt : {size_t{0}, count / 2, count - 1}) {
                if (lowAt == highAt)
                    continue;
                Zentrel::CGrayImage<unsigned short> image;
                image.Create(static_cast<int>(count), 1);
                std::fill(image.begin(), image.end(), 1500);
                image[lowAt] = 0;
                image[highAt] = 65535;
                EXPECT_EQ(DefaultWindow(StudyInfo{}, image), (Window{31744, 65535}))
                    << count << " samples, lowest at " << lowAt << ", highest at " << highAt;
            }
        }
    }
}

// The smallest value shows black and the largest white, for every span up to 4,000.
TEST(DefaultWindow, SmallestShowsBlackAndLargestWhite) {
    for (int low : {-1024, -3, 0, 7}) {
        for (int span = 1; span <= 4000; ++span) {
            const Window window = *DefaultWindow(StudyInfo{}, ImageOf({low, low + span}));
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
