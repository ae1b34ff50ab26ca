#pragma once

#include <cstddef>
#include <functional>

// Runs work on a thread whose stack holds at least stackBytes, and returns when it is done. The
// thread is kept from one call to the next (calls from several threads take turns) and replaced
// by one with a larger stack when a call needs it. The stack is reserved, not committed: only the
// pages the work touches take memory, so a stack sized for the deepest recursion an input could
// cause costs what the recursion really uses, and those pages are given back after each call.
// Returns false, without running work, when the thread cannot be made.
bool RunWithStack(size_t stackBytes, const std::function<void()>& work);
