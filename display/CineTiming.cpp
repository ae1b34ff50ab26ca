#include "display/CineTiming.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace {

constexpr std::array<double, 17> kRateSteps = {1,  2,  3,  5,  8,  10, 12, 15, 20,
                                               24, 25, 30, 40, 50, 60, 75, 100};

} // namespace

double SteadyClockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CineRate(double statedRate) {
    if (!(statedRate > 0) || !std::isfinite(statedRate))
        return kDefaultCineRate;
    return std::clamp(statedRate, kMinCineRate, kMaxCineRate);
}

double FasterCineRate(double rate) {
    const auto next = std::upper_bound(kRateSteps.begin(), kRateSteps.end(), rate);
    return next == kRateSteps.end() ? kMaxCineRate : *next;
}

double SlowerCineRate(double rate) {
    const auto next = std::lower_bound(kRateSteps.begin(), kRateSteps.end(), rate);
    return next == kRateSteps.begin() ? kMinCineRate : *(next - 1);
}

CCineTiming::CCineTiming(CineClock clock) : m_clock(std::move(clock)) {}

void CCineTiming::Play(int frame, int frameCount, double rate) {
    m_playing = true;
    m_rate = rate;
    m_firstFrame = frame;
    m_frameCount = std::max(frameCount, 1);
    m_anchorTime = m_clock();
    m_anchorTick = 0;
    m_shownTick = 0;
    m_shownCount = 0;
    m_skipped = 0;
}

void CCineTiming::Pause() {
    m_playing = false;
}

void CCineTiming::SetRate(double rate) {
    if (m_playing) {
        const double now = m_clock();
        m_anchorTick = TickAt(now);
        m_anchorTime = now;
    }
    m_rate = rate;
}

long long CCineTiming::TickAt(double now) const {
    const double ticks = std::floor((now - m_anchorTime) * m_rate);
    return m_anchorTick + static_cast<long long>(std::max(ticks, 0.0));
}

CCineTiming::Step CCineTiming::Due() const {
    const long long tick = m_playing ? TickAt(m_clock()) : m_shownTick;
    return {tick, static_cast<int>((m_firstFrame + tick) % m_frameCount)};
}

void CCineTiming::Shown(long long tick) {
    if (tick <= m_shownTick)
        return;
    m_skipped += tick - m_shownTick - 1;
    m_shownTick = tick;
    ++m_shownCount;
}

double CCineTiming::UntilNext() const {
    if (!m_playing)
        return 0.0;
    const double now = m_clock();
    const long long next = TickAt(now) + 1;
    return std::max(m_anchorTime + static_cast<double>(next - m_anchorTick) / m_rate - now, 0.0);
}
