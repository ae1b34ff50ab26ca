#pragma once

// Registers the JPEG 2000 decoder (lossless only and lossy syntaxes, decoded through OpenJPEG)
// with the toolkit's codec list, beside its JPEG, JPEG-LS and RLE decoders. Like those
// registrations, a call while registered changes nothing, and cleanup removes it again.
class Jpeg2000DecoderRegistration {
public:
    Jpeg2000DecoderRegistration() = delete;
    static void registerCodecs();
    static void cleanup();
};
