#pragma once

#include <cstddef>

namespace platform {

// Maps the whole pages of [start, start + bytes) for writing in one call, ahead of writing them.
// A fresh page otherwise costs a fault when it is first written, which on a virtual machine costs
// more than writing the page (a 512 KiB instance is 128 of them). Does nothing where the system
// cannot; the memory's contents are left as they are.
void PopulateForWriting(void* start, size_t bytes);

} // namespace platform
