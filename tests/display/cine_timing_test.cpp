// Cine timing on a clock the test moves: which frame is due, what is skipped, pausing and rates.
#include "display/CineTiming.h"

#include <gtest/gtest.h>

namespace {

class CineTimingTest : public testing::Test {
protected:
    double m_now = 64.0; // seconds in binary fractions below, so ticks fall exactly
    CCineTiming m_timing{[this] { return m_now; }};

    // Moves the clock on and shows the frame due then, as the viewer does with a ready frame.
    int ShowAfter(double seconds) {
        m_now += seconds;
        const CCineTiming::Step due = m_timing.Due();
        m_timing.Shown(due.tick);
        return due.frame;
    }
};

} // namespace

TEST(CineRate, StatedRateElseTenWithinTheLimits) {
    const struct {
        double stated;
        double expected;
    } cases[] = {{0.0, 10.0}, {25.0, 25.0}, {33.5, 33.5}, {0.25, 1.0}, {1000.0, 100.0}, {-3, 10.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CineRate(c.stated), c.expected) << c.stated;
}

TEST(CineRate, StepsGoToTheNextRateAndStopAtTheLimits) {
    EXPECT_DOUBLE_EQ(FasterCineRate(10), 12);
    EXPECT_DOUBLE_EQ(SlowerCineRate(10), 8);
    EXPECT_DOUBLE_EQ(FasterCineRate(33.3), 40) << "a file's own rate between two steps";
    EXPECT_DOUBLE_EQ(SlowerCineRate(33.3), 30);
    EXPECT_DOUBLE_EQ(FasterCineRate(100), 100);
    EXPECT_DOUBLE_EQ(SlowerCineRate(1), 1);
}

// At 8 frames/s the next frame is due every 0.125 s, round from the last frame to the first.
TEST_F(CineTimingTest, FramesComeAtTheRateAndWrapAround) {
    m_timing.Play(2, 4, 8.0);
    EXPECT_FALSE(m_timing.Pending()) << "the frame on screen is tick 0";
    EXPECT_DOUBLE_EQ(m_timing.UntilNext(), 0.125);
    m_now += 0.0625;
    EXPECT_FALSE(m_timing.Pending());
    EXPECT_DOUBLE_EQ(m_timing.UntilNext(), 0.0625);
    EXPECT_EQ(ShowAfter(0.0625), 3) << "due exactly at its time";
    EXPECT_EQ(ShowAfter(0.125), 0) << "after the last frame, the first";
    EXPECT_EQ(ShowAfter(0.125), 1);
    EXPECT_EQ(m_timing.ShownCount(), 3);
    EXPECT_EQ(m_timing.SkippedCount(), 0);
}

// A frame not ready before the next is due is skipped and counted, never shown late.
TEST_F(CineTimingTest, FramesThatCannotKeepUpAreSkippedAndCounted) {
    m_timing.Play(0, 100, 30.0);
    EXPECT_EQ(ShowAfter(1.0 / 30 + 1e-6), 1);
    EXPECT_EQ(ShowAfter(3.5 / 30), 4) << "ticks 2 and 3 passed while nothing was ready";
    EXPECT_EQ(m_timing.SkippedCount(), 2);
    m_timing.Shown(3); // a late frame of a passed tick changes nothing
    EXPECT_EQ(m_timing.SkippedCount(), 2);
    EXPECT_EQ(m_timing.ShownCount(), 2);
    m_timing.Play(4, 100, 30.0);
    EXPECT_EQ(m_timing.SkippedCount(), 0) << "playing again counts afresh";
}

TEST_F(CineTimingTest, PausedTimingStandsStill) {
    m_timing.Play(0, 10, 8.0);
    EXPECT_EQ(ShowAfter(0.125), 1);
    m_timing.Pause();
    m_now += 5.0;
    EXPECT_FALSE(m_timing.Playing());
    EXPECT_FALSE(m_timing.Pending());
    EXPECT_EQ(m_timing.Due().frame, 1);
    EXPECT_EQ(m_timing.SkippedCount(), 0);
    EXPECT_DOUBLE_EQ(m_timing.UntilNext(), 0.0);
}

// A new rate keeps the frame due now; the next comes one new interval later.
TEST_F(CineTimingTest, ARateChangeTakesEffectFromNow) {
    m_timing.Play(0, 100, 8.0);
    EXPECT_EQ(ShowAfter(0.3125), 2);
    m_timing.SetRate(16.0);
    EXPECT_EQ(m_timing.Due().frame, 2);
    EXPECT_DOUBLE_EQ(m_timing.UntilNext(), 0.0625);
    EXPECT_EQ(ShowAfter(0.0625), 3);
    EXPECT_EQ(ShowAfter(0.0625), 4);
    EXPECT_EQ(m_timing.SkippedCount(), 1) << "tick 1, passed before the change";
    EXPECT_DOUBLE_EQ(m_timing.Rate(), 16.0);
}
