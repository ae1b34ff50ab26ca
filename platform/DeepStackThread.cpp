#include "platform/DeepStackThread.h"

#include <pthread.h>
#include <sys/mman.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {

constexpr size_t kPage = 4096;
// Below the worker's own frames, what stays committed between jobs: the pages a flat file's
// reading touches, so that the next job does not fault them in again.
constexpr size_t kKeptBytes = size_t{1} << 20;

// One thread kept for every job, so that a job pays neither for making a thread and its stack nor
// for a fresh heap: a thread's allocations come from its own arena, and a new thread starts with
// one whose pages are not yet touched. A job that needs a larger stack than the worker holds gets
// a new worker. After each job the stack pages it touched below the kept ones are given back, so
// that one deep file does not hold its stack's memory until the next.
class StackWorker {
public:
    ~StackWorker() { Stop(); }

    bool Run(size_t stackBytes, const std::function<void()>& work) {
        const std::lock_guard<std::mutex> oneJob(m_jobs);
        if (stackBytes > m_stackBytes) {
            Stop();
            if (!Start(stackBytes))
                return false;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        m_work = &work;
        // Woken after the lock is let go, the worker does not block on it again at once: each
        // blocking would cost two more system calls in every load.
        lock.unlock();
        m_wake.notify_all();
        lock.lock();
        m_wake.wait(lock, [this] { return m_work == nullptr; });
        return true;
    }

private:
    bool Start(size_t stackBytes) {
        stackBytes = (stackBytes + kPage - 1) / kPage * kPage;
        // MAP_NORESERVE: the reservation is address space; memory comes with the pages touched.
        void* stack = mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (stack == MAP_FAILED)
            return false;
        // A page at the stack's low end that faults on use, should the recursion outgrow it.
        mprotect(stack, kPage, PROT_NONE);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstack(&attributes, stack, stackBytes);
        m_stop = false;
        const bool started = pthread_create(&m_thread, &attributes, Loop, this) == 0;
        pthread_attr_destroy(&attributes);
        if (!started) {
            munmap(stack, stackBytes);
            return false;
        }
        m_stack = static_cast<char*>(stack);
        m_stackBytes = stackBytes;
        return true;
    }

    void Stop() {
        if (!m_stack)
            return;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
            m_wake.notify_all();
        }
        pthread_join(m_thread, nullptr);
        munmap(m_stack, m_stackBytes);
        m_stack = nullptr;
        m_stackBytes = 0;
    }

    static void* Loop(void* self) {
        static_cast<StackWorker*>(self)->Serve();
        return nullptr;
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_work != nullptr; });
            if (m_stop)
                return;
            const std::function<void()>& work = *m_work;
            lock.unlock();
            work();
            ReleaseStackBelow(&lock);
            lock.lock();
            m_work = nullptr;
            lock.unlock();
            m_wake.notify_all();
            lock.lock();
        }
    }

    // Gives back the pages of the stack below the kept ones under top, which no live frame uses
    // once a job has returned; they read as zeros when touched again.
    void ReleaseStackBelow(const void* top) {
        const auto low = reinterpret_cast<uintptr_t>(m_stack) + kPage;
        const uintptr_t end = (reinterpret_cast<uintptr_t>(top) - kKeptBytes) / kPage * kPage;
        if (end <= low)
            return;
        // A job that went no deeper left the page just below the kept ones untouched: then there
        // is nothing to give back, and the walk over the whole reservation is saved.
        unsigned char resident = 0;
        if (mincore(reinterpret_cast<void*>(end - kPage), kPage, &resident) == 0 && !(resident & 1))
            return;
        madvise(reinterpret_cast<void*>(low), end - low, MADV_DONTNEED);
    }

    std::mutex m_jobs; // one job at a time, from whichever thread
    std::mutex m_lock; // the handing over of a job and of its end
    std::condition_variable m_wake;
    const std::function<void()>* m_work = nullptr;
    bool m_stop = false;
    pthread_t m_thread{};
    char* m_stack = nullptr;
    size_t m_stackBytes = 0;
};

} // namespace

bool RunWithStack(size_t stackBytes, const std::function<void()>& work) {
    static StackWorker worker;
    return worker.Run(stackBytes, work);
}
