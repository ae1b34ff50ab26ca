// The loaders of tavimo-render's modules (PictureMaker.h, ArchiveSession.h), in the program.
#include "platform/ModuleLoader.h"
#include "tools/ArchiveSession.h"
#include "tools/PictureMaker.h"

#include <algorithm>
#include <iostream>

namespace {

// Function must be the exact type of the module's entry: the cast checks nothing, and calling
// through a wrong type is undefined behaviour.
template <typename Function>
Function ModuleEntry(const char* file, const char* entry, std::string& error) {
    return reinterpret_cast<Function>(platform::ModuleSymbol(file, entry, error));
}

} // namespace

// Null both when the entry is not found and when the entry itself returns null.
std::unique_ptr<CPictureMaker> LoadPictureMaker(const RenderOptions& options, char* argv0,
                                                std::string& error) {
    const auto make =
        ModuleEntry<MakePictureMakerFunction>(kPicturesModuleFile, kPicturesModuleEntry, error);
    return std::unique_ptr<CPictureMaker>(make ? make(options, argv0) : nullptr);
}

// The comparison minds case, so the scheme must be in small letters.
bool IsRemoteFile(const std::string& file) {
    return file.starts_with("http://") || file.starts_with("https://");
}

// A server file counts by itself, even when no path is a URL.
bool NeedsArchive(const RenderOptions& options) {
    return !options.serverConfig.empty() || IsRemoteFile(options.seriesPath) ||
           std::any_of(options.files.begin(), options.files.end(), IsRemoteFile);
}

// Writes status only when it returns null, so look at the pointer first. A missing entry is
// reported here, an unreadable server file by the module.
std::unique_ptr<CArchiveSession> OpenArchiveSession(const RenderOptions& options, char* argv0,
                                                    int& status) {
    std::string error;
    const auto open =
        ModuleEntry<OpenArchiveSessionFunction>(kArchiveModuleFile, kArchiveModuleEntry, error);
    if (!open) {
        std::cerr << "tavimo-render: " << error << std::endl;
        status = kExitLoadFailed;
        return nullptr;
    }
    std::unique_ptr<CArchiveSession> session(open(options, argv0));
    if (!session)
        status = kExitUsage; // --server-config could not be read, as the module said
    return session;
}
