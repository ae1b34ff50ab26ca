/*
 * Checks output patterns and expands them into names. SubstitutionAt is the one parser of a '%',
 * used by both IsValidPattern and ExpandPattern, so the two agree on what a pattern means. The
 * VariesPer functions parse nothing themselves: they expand the pattern for two sample inputs and
 * compare the results.
 */
#include "tools/OutputPattern.h"

#include "tools/RenderOptions.h"

#include <cctype>

namespace {

// The file's name without its folder and its last extension; a name that only begins with a dot
// has no extension. Standard input is "stdin".
std::string BareName(const std::string& file) {
    if (file == kStandardInput)
        return "stdin";
    const size_t slash = file.find_last_of('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Only the last extension goes: "scan.tar.gz" gives "scan.tar", while ".hidden" has its dot at
    // 0 and stays whole.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// One substitution of a pattern: its letter ('n', 'i', 'f' or '%'), its width, and its length
// in the pattern; letter 0 where the text at a '%' is none.
struct Substitution {
    char letter = 0;
    int width = 0;
    size_t length = 0;
};

Substitution SubstitutionAt(const std::string& pattern, size_t at) {
    size_t end = at + 1;
    int width = 0;
    // Stopping after 9 digits keeps width within an int; a tenth digit is then read as the letter
    // and refused. "%04i" gives width 4, letter 'i' and length 4.
    while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])) &&
           end - at <= 9)
        width = width * 10 + (pattern[end++] - '0');
    const char letter = end < pattern.size() ? pattern[end] : '\0';
    const bool digits = end > at + 1;
    if (letter == 'i' || letter == 'f' || (!digits && (letter == 'n' || letter == '%')))
        return {letter, width, end + 1 - at};
    return {};
}

std::string Padded(int number, int width) {
    std::string text = std::to_string(number);
    // A number longer than the width is never cut: at width 4, 12 gives "0012" and 12345 stays as
    // it is.
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

} // namespace

bool IsValidPattern(const std::string& pattern, std::string& reason) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        const Substitution substitution = SubstitutionAt(pattern, i);
        if (!substitution.letter) {
            reason = "'" + pattern + "' holds a % that is not %n, %i, %f or %% (a width, as in " +
                     "%04i, only before i and f, at most 9 digits)";
            return false;
        }
        // Moves to the substitution's last character, and the loop's ++i steps past it. So "%%n"
        // is a percent sign followed by a plain n.
        i += substitution.length - 1;
    }
    return true;
}

bool VariesPerFile(const std::string& pattern) {
    // Name and index both differ between the two samples, so either %n or %i is enough.
    return ExpandPattern(pattern, "a", 1) != ExpandPattern(pattern, "b", 2);
}

bool VariesPerFrame(const std::string& pattern) {
    return ExpandPattern(pattern, "a", 1, 1) != ExpandPattern(pattern, "a", 1, 2);
}

std::string ExpandPattern(const std::string& pattern, const std::string& file, int index,
                          int frame) {
    std::string result;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const Substitution substitution =
            pattern[i] == '%' ? SubstitutionAt(pattern, i) : Substitution{};
        switch (substitution.letter) {
        case 'n':
            result += BareName(file);
            break;
        case 'i':
            result += Padded(index, substitution.width);
            break;
        case 'f':
            result += Padded(frame, substitution.width);
            break;
        case '%':
            result += '%';
            break;
        // Ordinary characters come here, and so does a '%' that starts no substitution: it is
        // copied as it stands, not refused.
        default:
            result += pattern[i];
            continue;
        }
        i += substitution.length - 1;
    }
    return result;
}
