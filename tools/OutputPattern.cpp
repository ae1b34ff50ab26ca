#include "tools/OutputPattern.h"

namespace {

// The file's name without its folder and its last extension; a name that only begins with a dot
// has no extension.
std::string BareName(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

bool IsValidPattern(const std::string& pattern, std::string& reason) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (next != 'n' && next != 'i' && next != '%') {
            reason = "'" + pattern + "' holds a % that is not %n, %i or %%";
            return false;
        }
        ++i;
    }
    return true;
}

bool VariesPerFile(const std::string& pattern) {
    return ExpandPattern(pattern, "a", 1) != ExpandPattern(pattern, "b", 2);
}

std::string ExpandPattern(const std::string& pattern, const std::string& file, int index) {
    std::string result;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] != '%' || (next != 'n' && next != 'i' && next != '%')) {
            result += pattern[i];
            continue;
        }
        if (next == 'n')
            result += BareName(file);
        else if (next == 'i')
            result += std::to_string(index);
        else
            result += '%';
        ++i;
    }
    return result;
}
