#pragma once

#include <thread>

namespace platform {

// Reads the system's font configuration (fontconfig's XML files) on a thread of its own, from
// the program's start, so that Qt's font database finds it read when the first text needs it:
// it is most of what the window's first text costs, and the program's start (Qt's application
// object, the window's construction) has that much other work to do meanwhile. Hold the thread
// for the program's life; fontconfig's initialisation may race with another, which then uses
// the configuration read first.
std::jthread ReadFontConfigurationAhead();

} // namespace platform
