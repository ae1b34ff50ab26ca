#include "imaging/DeepStackThread.h"

#include <pthread.h>
#include <sys/mman.h>

namespace {

void* RunWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

} // namespace

bool RunWithStack(size_t stackBytes, const std::function<void()>& work) {
    const size_t page = 4096;
    stackBytes = (stackBytes + page - 1) / page * page;
    // MAP_NORESERVE: the reservation is address space; memory comes with the pages touched.
    void* stack = mmap(nullptr, stackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    // A page at the stack's low end that faults on use, should the recursion outgrow it after all.
    mprotect(stack, page, PROT_NONE);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, stackBytes);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, RunWork,
                                        const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    munmap(stack, stackBytes);
    return started;
}
