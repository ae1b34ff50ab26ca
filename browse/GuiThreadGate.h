#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QSocketNotifier;

namespace platform {
class WakeUpCounter;
}

// Lets worker threads run functions on the GUI thread, one at a time, each call waiting until
// its function has run there: the stand-in for a message sent to a window of the GUI thread.
// Close() refuses every later call and releases the calls still waiting; a refused or released
// call returns without running its function. The gate is made and closed on the GUI thread;
// Run and Call are for other threads only (on the GUI thread they would wait for themselves).
class GuiThreadGate {
public:
    GuiThreadGate();
    ~GuiThreadGate();
    GuiThreadGate(const GuiThreadGate&) = delete;
    GuiThreadGate& operator=(const GuiThreadGate&) = delete;

    // Runs function on the GUI thread and returns its result; nothing once the gate is closed.
    template <class Function>
    auto Call(Function function) -> std::optional<std::invoke_result_t<Function&>> {
        std::optional<std::invoke_result_t<Function&>> result;
        Run([&] { result.emplace(function()); });
        return result;
    }

    // Runs function on the GUI thread; false when the gate was closed before it ran.
    bool Run(std::function<void()> function);

    void Close();

private:
    struct PendingCall;
    void RunQueued();

    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<std::shared_ptr<PendingCall>> m_queue;
    bool m_open = true;
    std::unique_ptr<platform::WakeUpCounter> m_wake;
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
};
