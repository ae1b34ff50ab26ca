#pragma once

#include "app/HandOver.h"
#include "imaging/LoadResult.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Runs the dialog's loads as jobs on a thread of their own, so that the window keeps handling
// input while a file loads. One load runs at a time (the toolkit's work is never run twice at
// once); a newer request supersedes the older: one that waits is replaced, and the result of one
// that runs is dropped. Results are handed to the owner's thread, one at a time, the newest only.
class CLoadRunner : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::wstring path;
        int frame = 0;
    };
    using Done = std::function<void(const Request&, LoadResult&&)>;

    // done runs on the thread that made the runner, for the result of the newest request only.
    // The runner's thread starts with PrepareLoads (the dictionary of a user's DCMDICTPATH).
    CLoadRunner(Done done, QObject* parent = nullptr);
    // Waits for a running load to end; its result is dropped.
    ~CLoadRunner() override;

    // Starts loading request; reuse lends an earlier image's memory to it.
    void Start(Request request, CLoadedImage reuse = {});
    // A load was requested and its result has not yet been handed over.
    bool Busy() const { return m_busy; }

private:
    struct Job {
        Request request;
        CLoadedImage reuse;
        unsigned long long number = 0;
    };

    void Serve();
    void Hand(unsigned long long number, Request request, LoadResult result);

    Done m_done;
    CHandOver m_handOver;
    bool m_busy = false; // the owner's thread only
    unsigned long long m_newest = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    bool m_stop = false;
    std::thread m_worker;
};
