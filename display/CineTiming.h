#pragma once

#include <functional>

// Cine: the frames of a multi-frame file played in turn, round from the last to the first, at a
// rate in frames per second. The timing counts ticks: tick 0 is the frame on screen when playing
// starts, tick n is due n / rate seconds later and shows the frame n places further on. A tick
// whose frame was not ready before the next tick came is skipped (counted), never shown late.

// Seconds from any fixed moment; the viewer reads the steady clock, tests a clock of their own.
using CineClock = std::function<double()>;
// The steady clock in seconds: the viewer's cine clock.
double SteadyClockSeconds();

// The rates playing keeps to, in frames per second.
inline constexpr double kMinCineRate = 1.0;
inline constexpr double kMaxCineRate = 100.0;
// The rate of a file that states none.
inline constexpr double kDefaultCineRate = 10.0;

// The rate a file plays at: the rate it states (StudyInfo::frameRate, 0 for none), else 10
// frames per second, within the limits.
double CineRate(double statedRate);
// The next rate of the steps + and − take (1, 2, 3, 5, 8, 10, 12, 15, 20, 24, 25, 30, 40, 50,
// 60, 75, 100), faster or slower than rate; the limit itself at the ends.
double FasterCineRate(double rate);
double SlowerCineRate(double rate);

class CCineTiming {
public:
    explicit CCineTiming(CineClock clock);

    // Starts playing frameCount frames at rate, frame (on screen now) as tick 0; the skipped
    // count starts again.
    void Play(int frame, int frameCount, double rate);
    void Pause();
    bool Playing() const { return m_playing; }
    double Rate() const { return m_rate; }
    // A new rate from now on: the tick due now stays due, the next comes 1 / rate later.
    void SetRate(double rate);

    // The tick due now and its frame; while paused, the last tick shown.
    struct Step {
        long long tick = 0;
        int frame = 0;
    };
    Step Due() const;
    // The frame of the tick due now is still to be shown.
    bool Pending() const { return Due().tick > m_shownTick; }
    // The frame of tick went on screen: the ticks between the last shown and tick are skipped.
    void Shown(long long tick);
    // Seconds until the next tick is due (0 while paused).
    double UntilNext() const;

    long long ShownCount() const { return m_shownCount; }
    long long SkippedCount() const { return m_skipped; }

private:
    // Ticks since tick 0 at the clock's time now (whole ticks of the current rate since the
    // anchor, added to the anchor's tick).
    long long TickAt(double now) const;

    CineClock m_clock;
    bool m_playing = false;
    double m_rate = kDefaultCineRate;
    int m_firstFrame = 0;
    int m_frameCount = 1;
    // The rate's anchor: the clock time at which tick m_anchorTick was due.
    double m_anchorTime = 0.0;
    long long m_anchorTick = 0;
    long long m_shownTick = 0;
    long long m_shownCount = 0;
    long long m_skipped = 0;
};
