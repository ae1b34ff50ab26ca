#pragma once

#include <string>

namespace platform {

// The program's own shared libraries that are loaded only when needed (the codecs whose
// libraries cost more to load than most runs use them): found in the module folder,
// <folder of the executable>/../TAVIMO_MODULE_SUBDIR, which is the same relative place in the
// build tree and in the installed tree. Each module is loaded once, at its first use, and stays.

// The address of symbol in module file (e.g. "libtavimo-video.so"), or null with error set to
// why ("module /usr/lib/x86_64-linux-gnu/tavimo/libtavimo-video.so cannot be loaded: <the
// loader's reason>").
// A module that failed to load is not tried again. Safe to call from several threads.
void* ModuleSymbol(const char* file, const char* symbol, std::string& error);

// The folder modules are loaded from.
std::string ModuleFolder();

} // namespace platform
