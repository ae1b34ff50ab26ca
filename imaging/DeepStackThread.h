#pragma once

#include <cstddef>
#include <functional>

// Runs work on a thread of its own whose stack holds stackBytes, and returns when it is done.
// The stack is reserved, not committed: only the pages the work touches take memory, so a stack
// sized for the deepest recursion an input could cause costs what the recursion really uses.
// Returns false, without running work, when the thread cannot be made.
bool RunWithStack(size_t stackBytes, const std::function<void()>& work);
