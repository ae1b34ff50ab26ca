#pragma once

#include "app/HandOver.h"
#include "imaging/SeriesGrouping.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Reads the series of the folder the file list shows, on a thread of its own, so that the
// window keeps handling input and a file selected meanwhile loads at once: the headers of the
// folder's files (or its DICOMDIR), then one thumbnail per series, made from its middle image.
// A newer folder, or Cancel, ends the scan in progress after the file it is reading. What the
// scan finds reaches the owner's thread for the newest folder only. Nothing is written anywhere.
class CSeriesScanner : public QObject {
    Q_OBJECT
public:
    // The thumbnails' size in pixels, on each side.
    static constexpr int kThumbnailSize = 32;

    struct Handlers {
        std::function<void(size_t read, size_t total)> progress;
        std::function<void(Grouping&&)> grouped;
        // The thumbnail of the index-th series (Grouping::SeriesAt).
        std::function<void(size_t index, const QImage&)> thumbnail;
    };

    explicit CSeriesScanner(Handlers handlers, QObject* parent = nullptr);
    // Ends the scan in progress after its current file, waiting for it.
    ~CSeriesScanner() override;

    // Starts scanning folder (ending with "/"), superseding any scan.
    void Start(const std::wstring& folder);
    void Cancel();
    // A scan was started whose grouping has not yet been handed over.
    bool Scanning() const { return m_scanning; }

private:
    struct Job {
        std::wstring folder;
        unsigned long long number = 0;
    };

    void Serve();
    void Scan(const Job& job);
    void MakeThumbnails(const Job& job, const Grouping& grouping);
    bool Superseded(unsigned long long number) const;
    // Runs deliver on the owner's thread, unless a newer scan was started meanwhile.
    void Hand(unsigned long long number, std::function<void()> deliver);

    Handlers m_handlers;
    CHandOver m_handOver;
    bool m_scanning = false; // the owner's thread only
    std::atomic<unsigned long long> m_newest{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<Job> m_waiting;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};
