#pragma once

#include "imaging/LoadResult.h"
#include "tools/RenderOptions.h"

#include <memory>
#include <optional>
#include <string>

// The --png pictures and --roi statistics of loaded frames. They are made in the pictures module
// (libtavimo-pictures.so, PictureModule.cpp), which alone links Qt Gui and the drawing code, so
// that a run that makes no picture (--info, --raw, --series) loads none of their libraries: they
// cost more to load than such a run takes otherwise.
class CPictureMaker {
public:
    virtual ~CPictureMaker() = default;

    // The lines --roi prints for the options' regions over the loaded frame.
    virtual std::string RegionText(const LoadResult& result) = 0;

    // The --png picture of a loaded frame, encoded as the options ask.
    struct Encoded {
        std::optional<std::string> bytes;
        std::string reason; // why there are no bytes
        bool drawn = false; // whether the picture was drawn (and the encoding failed)
    };
    virtual Encoded Picture(const LoadResult& result) = 0;
};

inline constexpr char kPicturesModuleFile[] = "libtavimo-pictures.so";
inline constexpr char kPicturesModuleEntry[] = "TavimoMakePictureMaker";
// The module's entry: a maker for options, which makes the Qt application that texts need (their
// font) under the name argv0 when there is none.
using MakePictureMakerFunction = CPictureMaker* (*)(const RenderOptions& options, char* argv0);

// The pictures module's maker for options, or null with error set.
std::unique_ptr<CPictureMaker> LoadPictureMaker(const RenderOptions& options, char* argv0,
                                                std::string& error);
