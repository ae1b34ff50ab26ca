// Cine: Space plays the frames of the file on display in turn and pauses them, + and - step the
// rate. The timing (CCineTiming) says which frame is due; the decoder (CCineDecoder) works ahead
// of it on its own thread, and a frame it could not give in time is skipped, never shown late.
#include "app/CineDecoder.h"
#include "app/StatusLine.h"
#include "app/TavimoDlg.h"

#include <QKeySequence>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Frames held ahead of the screen: at most this many, and within this much memory.
constexpr int kFramesAhead = 8;
constexpr long long kBytesAhead = 256LL << 20;

} // namespace

// The keys act while the file on display holds several frames; the trees keep + and - (they open
// and close items) and an edit keeps all of them for typing.
void CTavimoDlg::ConnectCineKeys() {
    const struct {
        int key;
        std::function<void()> action;
    } keys[] = {{Qt::Key_Space, [this] { ToggleCine(); }},
                {Qt::Key_Plus, [this] { ChangeCineRate(true); }},
                {Qt::Key_Equal, [this] { ChangeCineRate(true); }}, // + without Shift
                {Qt::Key_Minus, [this] { ChangeCineRate(false); }}};
    for (const auto& entry : keys) {
        auto* shortcut = new QShortcut(QKeySequence(entry.key), this);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, [this, action = entry.action] {
            if (!m_exchange.Running())
                action();
        });
        m_cineKeys.push_back(shortcut);
    }
    m_cineFrames = std::make_unique<CCineDecoder>([this] { OnCineTick(); });
    m_cineTimer.setSingleShot(true);
    m_cineTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_cineTimer, &QTimer::timeout, this, &CTavimoDlg::OnCineTick);
}

void CTavimoDlg::EnableCineKeys() {
    for (QShortcut* key : m_cineKeys)
        key->setEnabled(SteppingFrames());
}

void CTavimoDlg::ToggleCine() {
    if (m_cine.Playing())
        return StopCine();
    if (!SteppingFrames() || !m_fileRead || Loading())
        return;
    const double rate = m_cineRate.value_or(CineRate(m_info.frameRate));
    m_cineRate = rate;
    const long long frameBytes =
        static_cast<long long>(ImageWidth()) * ImageHeight() * (m_colour.empty() ? 2 : 4);
    const int ahead =
        static_cast<int>(std::clamp(kBytesAhead / frameBytes, 1LL, 1LL * kFramesAhead));
    m_cineFrames->Start(m_framesPath, m_info.frameCount, ahead);
    m_cine.Play(m_info.frame, m_info.frameCount, rate);
    OnCineTick();
    ShowProbe();
}

void CTavimoDlg::StopCine() {
    if (!m_cine.Playing())
        return;
    m_cine.Pause();
    m_cineTimer.stop();
    m_cineFrames->Stop();
    ShowProbe();
}

void CTavimoDlg::ChangeCineRate(bool faster) {
    const double rate = m_cineRate.value_or(CineRate(m_info.frameRate));
    m_cineRate = faster ? FasterCineRate(rate) : SlowerCineRate(rate);
    m_cine.SetRate(*m_cineRate);
    OnCineTick(); // the next frame is due at the new rate
    ShowProbe();
}

// Shows the frame due when the decoder holds it, tells the decoder which frames come next, and
// wakes at the next frame's time (or when the decoder gives a frame).
void CTavimoDlg::OnCineTick() {
    if (!m_cine.Playing())
        return;
    const CCineTiming::Step due = m_cine.Due();
    if (m_cine.Pending()) {
        if (std::optional<LoadResult> result = m_cineFrames->Take(due.frame)) {
            ShowCineFrame(due.tick, std::move(*result));
            if (!m_cine.Playing())
                return;
        }
    }
    m_cineFrames->Want(m_cine.Pending() ? due.frame : (due.frame + 1) % m_info.frameCount);
    m_cineTimer.start(static_cast<int>(std::ceil(m_cine.UntilNext() * 1000.0)));
}

// The frame goes on screen as a frame step's would. A frame that cannot be shown stops playing
// before its notice (which may raise a message box) and stays on screen.
void CTavimoDlg::ShowCineFrame(long long tick, LoadResult&& result) {
    m_cine.Shown(tick);
    if (!result.Shown())
        StopCine();
    const std::wstring path = m_framesPath;
    ShowLoad(path, std::move(result));
    if (!SteppingFrames())
        return StopCine();
    m_cineFrames->Lend(std::move(m_spare));
    m_spare.Clear();
}

QString CTavimoDlg::CineStatus() const {
    if (!m_cineRate || !SteppingFrames())
        return {};
    return CineText(*m_cineRate, m_cine.Playing(), m_cine.SkippedCount());
}
