/*
 * Turns raw header bytes into wide text by one of two routes, fixed once in the constructor from
 * the dataset's declared character set. A purely Japanese ISO 2022 declaration fills m_japanese,
 * and any other that the toolkit accepts sets m_active, so the two are never set together.
 * TryDecode follows that choice and reports failure as nothing, which Decode replaces with the
 * byte-for-byte reading.
 */
#include "imaging/TextDecoder.h"

#include "imaging/StudyInfoReader.h"
#include "platform/Iso2022Japanese.h"
#include "platform/TextEncoding.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <string_view>

namespace {

std::wstring Truncated(std::wstring text) {
    if (text.size() > kMaxTextLength)
        text.resize(kMaxTextLength);
    return text;
}

// declared: the values of Specific Character Set, separated by "\\".
std::optional<JapaneseSets> DeclaredJapaneseSets(std::string_view declared) {
    bool multiByte = false;
    JapaneseSets sets;
    // An empty value still counts as a position: \ISO 2022 IR 87 yields an empty term at index 0
    // and the Japanese set at index 1. With no backslash left, end is clamped to the size, and
    // start then passes it, which ends the loop.
    for (size_t start = 0, index = 0; start <= declared.size(); ++index) {
        const size_t end = std::min(declared.find('\\', start), declared.size());
        std::string_view term = declared.substr(start, end - start);
        while (term.ends_with(' '))
            term.remove_suffix(1);
        while (term.starts_with(' '))
            term.remove_prefix(1);
        if (term == "ISO 2022 IR 87" || term == "ISO 2022 IR 159")
            multiByte = true;
        else if (term == "ISO 2022 IR 13")
            sets.jisRomanDefault = sets.jisRomanDefault || index == 0;
        else if (!term.empty() && term != "ISO 2022 IR 6")
            return std::nullopt;
        start = end + 1;
    }
    // IR 13 or IR 6 without a multi-byte set gives nothing, which leaves the declaration to the
    // toolkit's converter.
    return multiByte ? std::optional(sets) : std::nullopt;
}

} // namespace

TextDecoder::TextDecoder(DcmItem& dataset) {
    OFString declared;
    if (dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, declared, OFFalse).bad() ||
        declared.empty())
        return;
    m_japanese = DeclaredJapaneseSets(std::string_view(declared.c_str(), declared.length()));
    if (!m_japanese && m_converter.selectCharacterSet(declared).good())
        m_active = true;
}

std::wstring TextDecoder::Decode(const OFString& value, const OFString& delimiters) {
    return TryDecode(value, delimiters).value_or(ToWideString(value));
}

std::optional<std::wstring> TextDecoder::TryDecode(const OFString& value,
                                                   const OFString& delimiters) {
    if (m_active) {
        OFString utf8;
        if (m_converter.convertString(value, utf8, delimiters).good())
            return Truncated(platform::FromUtf8(std::string(utf8.c_str(), utf8.length())));
    } else if (m_japanese) {
        const std::optional<std::wstring> text = platform::DecodeIso2022Japanese(
            std::string_view(value.c_str(), value.length()), m_japanese->jisRomanDefault,
            std::string_view(delimiters.c_str(), delimiters.length()));
        if (text)
            return Truncated(*text);
    }
    return std::nullopt;
}
