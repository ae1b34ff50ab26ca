// Work run with a reserved stack: calls from several threads take turns on the kept worker, and
// each runs once on a stack of at least the size it asked for, also after a larger one; the
// stack pages a deep job touched are given back when it ends.
#include "platform/DeepStackThread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

size_t CurrentStackSize() {
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

TEST(RunWithStack, CallsFromSeveralThreadsEachRunOnceOnTheStackTheyAsked) {
    constexpr int kCallsPerThread = 20;
    std::atomic<int> runs{0}, tooSmall{0}, together{0}, overlapped{0};
    const auto caller = [&](size_t base) {
        for (int call = 0; call < kCallsPerThread; ++call) {
            const size_t asked = base << (call % 4);
            const bool ran = RunWithStack(asked, [&] {
                if (together.fetch_add(1) != 0)
                    ++overlapped;
                if (CurrentStackSize() < asked)
                    ++tooSmall;
                ++runs;
                together.fetch_sub(1);
            });
            EXPECT_TRUE(ran);
        }
    };
    std::vector<std::thread> threads;
    for (size_t base : {size_t{1} << 20, size_t{3} << 20, size_t{64} << 20})
        threads.emplace_back(caller, base);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(runs, 3 * kCallsPerThread);
    EXPECT_EQ(tooSmall, 0);
    EXPECT_EQ(overlapped, 0);
}

// Recurses levels deep with a page-sized frame each, writing every frame, and records the address
// of the deepest one.
size_t TouchStack(int levels, const volatile char*& deepest) {
    volatile char frame[4096];
    for (size_t i = 0; i < sizeof frame; i += 512)
        frame[i] = static_cast<char>(levels);
    if (levels == 0) {
        deepest = frame;
        return frame[0];
    }
    return TouchStack(levels - 1, deepest) + frame[512];
}

bool Resident(const volatile char* address) {
    const auto page = reinterpret_cast<uintptr_t>(address) / 4096 * 4096;
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(page), 4096, &resident) == 0 && (resident & 1);
}

TEST(RunWithStack, GivesBackTheStackADeepJobTouched) {
    const volatile char* deepest = nullptr;
    bool residentDuringTheJob = false;
    ASSERT_TRUE(RunWithStack(size_t{64} << 20, [&] {
        TouchStack(4096, deepest); // 16 MiB deep
        residentDuringTheJob = Resident(deepest);
    }));
    EXPECT_TRUE(residentDuringTheJob);
    EXPECT_FALSE(Resident(deepest));
}

} // namespace
