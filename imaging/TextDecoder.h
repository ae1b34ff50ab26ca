#pragma once

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcspchrs.h>

#include <optional>
#include <string>

// The declared sets when they are the ISO 2022 code extensions of Japanese with JIS X 0208 or
// JIS X 0212 among them, which the toolkit cannot convert through the C library's iconv.
struct JapaneseSets {
    bool jisRomanDefault = false; // the first set is ISO 2022 IR 13
};

// Decodes the header texts with the file's declared character set: the Japanese sets that the
// toolkit refuses through iconv's ISO-2022-JP family (without asking the toolkit, which would
// log an error for a set that decodes), any other through the toolkit. Without a declared set,
// or when neither can convert it, each byte stands for the code unit of the same value. Texts
// are cut to kMaxTextLength characters.
class TextDecoder {
public:
    explicit TextDecoder(DcmItem& dataset);

    std::wstring Decode(const OFString& value, const OFString& delimiters);

    // The value decoded with the declared set, or nothing where there is none or it cannot
    // convert the value.
    std::optional<std::wstring> TryDecode(const OFString& value, const OFString& delimiters);

private:
    DcmSpecificCharacterSet m_converter;
    bool m_active = false;
    std::optional<JapaneseSets> m_japanese;
};
