#pragma once

#include "tests/support/Jpeg2000Fixtures.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

inline constexpr const char* kHtj2kLossless = "1.2.840.10008.1.2.4.201";
inline constexpr const char* kHtj2kRpclLossless = "1.2.840.10008.1.2.4.202";
inline constexpr const char* kHtj2k = "1.2.840.10008.1.2.4.203";

// How OpenJPH's encoder codes a frame: reversible (lossless) or irreversible, in a progression
// order ("RPCL", "LRCP", ...).
struct Htj2kCoding {
    bool reversible = true;
    std::string progression = "RPCL";
};

// The HTJ2K codestream of one frame of spec, made by OpenJPH's encoder; colour images with the
// colour transform.
Codestream EncodeHtj2k(const ImageSpec& spec, int frame, const Htj2kCoding& coding = {});

// The codestreams of every frame of spec.
std::vector<Codestream> EncodeHtj2kFrames(const ImageSpec& spec, const Htj2kCoding& coding = {});

// Writes spec's attributes to path with the given codestreams as pixel data fragments (each
// split into fragmentsPerFrame fragments), declaring the HTJ2K transfer syntax uid, which the
// toolkit cannot write itself: the file is written in a JPEG 2000 syntax and its meta header
// then names uid.
void WriteHtj2kFile(const ImageSpec& spec, const std::filesystem::path& path,
                    const std::vector<Codestream>& codestreams, const char* uid = kHtj2kLossless,
                    int fragmentsPerFrame = 1);

// Decodes a codestream with OpenJPH alone: every component's samples, pixel by pixel.
std::vector<int32_t> DecodeHtj2kWithOpenJph(const Codestream& codestream);

} // namespace fixtures
