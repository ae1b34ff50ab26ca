#include "app/SeriesScanner.h"

#include "display/Thumbnail.h"
#include "imaging/DicomLoader.h"
#include "imaging/SeriesScan.h"

#include <chrono>
#include <memory>

namespace {

// Progress reaches the status line at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The file of a series its thumbnail shows: the middle one, else the nearest after it that the
// disc holds.
const SeriesFile* MiddleFile(const Series& series) {
    const size_t count = series.files.size();
    for (size_t step = 0; step < count; ++step) {
        const SeriesFile& file = series.files[(count / 2 + step) % count];
        if (!file.missing)
            return &file;
    }
    return nullptr;
}

} // namespace

CSeriesScanner::CSeriesScanner(Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers)), m_worker([this] { Serve(); }) {}

CSeriesScanner::~CSeriesScanner() {
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_waiting.reset();
    }
    m_wake.notify_all();
    m_worker.join();
}

void CSeriesScanner::Start(const std::wstring& folder) {
    m_scanning = true;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_waiting = Job{folder, ++m_newest};
    }
    m_wake.notify_all();
}

void CSeriesScanner::Cancel() {
    m_scanning = false;
    const std::lock_guard<std::mutex> lock(m_lock);
    ++m_newest;
    m_waiting.reset();
}

bool CSeriesScanner::Superseded(unsigned long long number) const {
    return m_stop || number != m_newest;
}

void CSeriesScanner::Serve() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_waiting; });
        if (m_stop)
            return;
        const Job job = std::move(*m_waiting);
        m_waiting.reset();
        lock.unlock();
        Scan(job);
        lock.lock();
    }
}

void CSeriesScanner::Scan(const Job& job) {
    auto lastProgress = std::chrono::steady_clock::now();
    ScanCallbacks callbacks;
    callbacks.cancelled = [&] { return Superseded(job.number); };
    callbacks.progress = [&](size_t read, size_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastProgress < kProgressInterval && read < total)
            return;
        lastProgress = now;
        Hand(job.number, [this, read, total] { m_handlers.progress(read, total); });
    };
    std::optional<Grouping> grouping = ScanSeries(job.folder, callbacks);
    if (!grouping)
        return;
    auto handed = std::make_shared<Grouping>(*grouping);
    Hand(job.number, [this, handed] {
        m_scanning = false;
        m_handlers.grouped(std::move(*handed));
    });
    MakeThumbnails(job, *grouping);
}

void CSeriesScanner::MakeThumbnails(const Job& job, const Grouping& grouping) {
    for (size_t index = 0; index < grouping.SeriesCount(); ++index) {
        if (Superseded(job.number))
            return;
        const SeriesFile* file = MiddleFile(grouping.SeriesAt(index));
        if (!file)
            continue;
        const QImage thumbnail =
            MakeThumbnail(LoadDicomFrame(job.folder + file->name), kThumbnailSize);
        if (!thumbnail.isNull())
            Hand(job.number, [this, index, thumbnail] { m_handlers.thumbnail(index, thumbnail); });
    }
}

// Handed to the owner's thread; dropped there when a newer scan was started meanwhile, and
// with the hand-over when the scanner is gone.
void CSeriesScanner::Hand(unsigned long long number, std::function<void()> deliver) {
    m_handOver.Post([this, number, deliver = std::move(deliver)] {
        if (number == m_newest)
            deliver();
    });
}
