/*
 * Finds clashes between the files a run reads and those it would write, without opening or
 * creating any. PlaceOf turns each path into a comparable key, and CheckOutputPlaces collects the
 * keys in one map, inputs first, so that an output meeting a key already there is refused.
 */
#include "tools/OutputPlaces.h"

#include "platform/OutputFile.h"
#include "tools/OutputPattern.h"

#include <filesystem>
#include <map>
#include <variant>

namespace {

// What tells two paths apart: the file's identity where it exists, else its absolute path.
using Place = std::variant<std::pair<dev_t, ino_t>, std::string>;

Place PlaceOf(const std::string& path, const std::optional<platform::FileIdentity>& identity) {
    // The two kinds of key never compare equal, so an existing file cannot match one that does not
    // exist yet. Normalizing makes "out/../a.png" and "a.png" the same place.
    if (identity)
        return std::pair{identity->device, identity->inode};
    std::error_code error;
    return std::filesystem::absolute(path, error).lexically_normal().string();
}

} // namespace

std::string CheckOutputPlaces(const RenderOptions& options) {
    // Each place with what it is: a FILE's or an earlier output's description.
    std::map<Place, std::string> taken;
    // A FILE given twice is no clash: emplace keeps the first entry and its result is not looked
    // at.
    for (const std::string& file : options.files)
        if (file != kStandardInput)
            taken.emplace(PlaceOf(file, platform::IdentityOf(file)), "the FILE " + file);
    for (size_t i = 0; i < options.files.size(); ++i) {
        for (const std::string* pattern : {&options.rawPattern, &options.pngPattern}) {
            if (pattern->empty() || *pattern == kStandardOutput)
                continue;
            const std::string output =
                ExpandPattern(*pattern, options.files[i], int(i) + 1, options.frame + 1);
            const std::optional<platform::FileIdentity> identity = platform::IdentityOf(output);
            if (identity && !identity->regular)
                return "cannot write " + output + ": not a regular file";
            // When the place is taken, emplace changes nothing and at points to the earlier entry,
            // whose description completes the message.
            const auto [at, inserted] =
                taken.emplace(PlaceOf(output, identity), "another output, " + output);
            if (!inserted)
                return "cannot write " + output + ": it is " + at->second;
        }
    }
    return {};
}
