#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

// A module's handle, or why it could not be opened (kept, so a missing module is looked for
// once, not at every frame).
struct OpenedModule {
    void* handle = nullptr;
    std::string error;
};

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

OpenedModule Open(const std::string& file) {
    const std::string path = ModuleFolder() + "/" + file;
    // Cleared first: dlerror reports the last failure of any thread's earlier call otherwise.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return {nullptr, "module " + path + " cannot be loaded: " + (reason ? reason : "unknown")};
    }
    return {handle, {}};
}

} // namespace

std::string ModuleFolder() {
    return (ExecutableFolder() / ".." / TAVIMO_MODULE_SUBDIR).lexically_normal().string();
}

void* ModuleSymbol(const char* file, const char* symbol, std::string& error) {
    static std::mutex lock;
    static std::map<std::string, OpenedModule> opened;
    const std::lock_guard guard(lock);
    auto found = opened.find(file);
    if (found == opened.end())
        found = opened.emplace(file, Open(file)).first;
    if (!found->second.handle) {
        error = found->second.error;
        return nullptr;
    }
    void* address = dlsym(found->second.handle, symbol);
    if (!address)
        error = std::string("module ") + file + " lacks " + symbol;
    return address;
}

} // namespace platform
