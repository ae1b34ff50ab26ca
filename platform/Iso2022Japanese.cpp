#include "platform/Iso2022Japanese.h"

#include "platform/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace platform {
namespace {

enum class Set { Ascii, Roman, Jis0208, Jis0212, Katakana };

// How iconv reads the bytes of a run in each set: the encoding and the escape sequence that
// designates the set there. Katakana bytes are taken without their high bit, as ISO-2022-JP-3
// writes them after ESC ( I.
struct SetCoding {
    Set set;
    const char* encoding;
    std::string_view designation;
};

constexpr std::array<SetCoding, 5> kCodings{{
    {Set::Ascii, "ISO-2022-JP", ""},
    {Set::Roman, "ISO-2022-JP", "\x1b(J"},
    {Set::Jis0208, "ISO-2022-JP", "\x1b$B"},
    {Set::Jis0212, "ISO-2022-JP-2", "\x1b$(D"},
    {Set::Katakana, "ISO-2022-JP-3", "\x1b(I"},
}};

// The escape sequences that switch G0, and the one that designates katakana to G1 (which
// changes nothing here, as G1 bytes are always read as katakana).
struct Escape {
    std::string_view sequence;
    std::optional<Set> g0;
};

constexpr std::array<Escape, 6> kEscapes{{
    {"\x1b(B", Set::Ascii},
    {"\x1b(J", Set::Roman},
    {"\x1b$B", Set::Jis0208},
    {"\x1b$@", Set::Jis0208},
    {"\x1b$(D", Set::Jis0212},
    {"\x1b)I", std::nullopt},
}};

// iconv converters to UTF-8, one per encoding, each opened when first needed and kept for the
// whole value: glibc loads a converter's module when it is opened and unloads it when it is
// closed, which cost far more than the conversion for a value that switches sets often.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
        for (const auto& [encoding, converter] : m_open)
            iconv_close(converter);
    }

    // The converter from encoding, or nothing when iconv has none.
    std::optional<iconv_t> From(const char* encoding) {
        for (const auto& [known, converter] : m_open)
            if (std::string_view(known) == encoding)
                return converter;
        const iconv_t converter = iconv_open("UTF-8", encoding);
        if (converter == reinterpret_cast<iconv_t>(-1))
            return std::nullopt;
        m_open.emplace_back(encoding, converter);
        return converter;
    }

private:
    std::vector<std::pair<const char*, iconv_t>> m_open;
};

// The UTF-8 form of input through converter (reset to its initial state first), or nothing when
// iconv refuses any of it.
std::optional<std::string> ToUtf8Through(iconv_t converter, std::string_view input) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string in(input);
    std::string out(in.size() * 4 + 4, '\0'); // UTF-8 takes at most 4 bytes a character
    char* inBytes = in.data();
    size_t inLeft = in.size();
    char* outBytes = out.data();
    size_t outLeft = out.size();
    if (iconv(converter, &inBytes, &inLeft, &outBytes, &outLeft) == static_cast<size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &outBytes, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// Collects the bytes of one set and decodes them when the set changes.
class Decoder {
public:
    bool Add(Set set, char byte) {
        if (set != m_set && !Flush())
            return false;
        m_set = set;
        m_run += byte;
        return true;
    }

    bool Flush() {
        if (m_run.empty())
            return true;
        const SetCoding& coding =
            *std::find_if(kCodings.begin(), kCodings.end(),
                          [this](const SetCoding& c) { return c.set == m_set; });
        const std::optional<iconv_t> converter = m_converters.From(coding.encoding);
        const std::optional<std::string> utf8 =
            converter ? ToUtf8Through(*converter, std::string(coding.designation) + m_run)
                      : std::nullopt;
        m_run.clear();
        if (!utf8)
            return false;
        m_text += FromUtf8(*utf8);
        return true;
    }

    std::wstring& Text() { return m_text; }

private:
    Set m_set = Set::Ascii;
    std::string m_run;
    std::wstring m_text;
    Converters m_converters;
};

const Escape* EscapeAt(std::string_view text) {
    for (const Escape& escape : kEscapes)
        if (text.starts_with(escape.sequence))
            return &escape;
    return nullptr;
}

bool IsOneByteSet(Set set) {
    return set == Set::Ascii || set == Set::Roman;
}

} // namespace

std::optional<std::wstring> DecodeIso2022Japanese(std::string_view text, bool jisRomanDefault,
                                                  std::string_view delimiters) {
    const Set defaultSet = jisRomanDefault ? Set::Roman : Set::Ascii;
    Set g0 = defaultSet;
    Decoder decoder;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0x1B) {
            const Escape* escape = EscapeAt(text.substr(i));
            if (!escape)
                return std::nullopt;
            g0 = escape->g0.value_or(g0);
            i += escape->sequence.size() - 1;
            continue;
        }
        bool added = false;
        if (byte >= 0x80) {
            if (!jisRomanDefault || byte < 0xA1 || byte > 0xDF)
                return std::nullopt;
            added = decoder.Add(Set::Katakana, static_cast<char>(byte & 0x7F));
        } else if (IsOneByteSet(g0) && delimiters.find(text[i]) != std::string_view::npos) {
            added = decoder.Add(Set::Ascii, text[i]);
            g0 = defaultSet;
        } else {
            added = decoder.Add(g0, text[i]);
        }
        if (!added)
            return std::nullopt;
    }
    if (!decoder.Flush())
        return std::nullopt;
    return std::move(decoder.Text());
}

} // namespace platform
