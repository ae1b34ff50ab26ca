#pragma once

#include "imaging/LoadedImage.h"
#include "imaging/PixelDescription.h"
#include "imaging/StudyInfo.h"

#include <string>

// What a load did with a file, for callers that act on it: the dialog's screen and status line,
// the renderer's exit status.
enum class LoadStatus {
    NotRead,      // the file was not read: no texts, no image
    NotDecoded,   // the file was read and its texts filled, but its pixel data could not be decoded
    NotShown,     // the file was read and its texts filled, but it holds no image that can be shown
    LoadedGray,   // the image is the frame, gray
    LoadedColour, // the image is the frame, in colour
};

// Everything one load of a file gives: the load reports nothing itself, its callers decide what
// to show and print.
struct LoadResult {
    LoadStatus status = LoadStatus::NotRead;
    // Why the file was not read or its image is not shown, in a user's words, as the rest of a
    // sentence that begins with the file's name: "ends before its image data". Empty after a load.
    std::string reason;
    // The toolkit's text for the same (its condition or image status, "I/O suspension or
    // premature end of stream"), for the reading line on standard error; empty where the toolkit
    // reported nothing.
    std::string condition;
    // The file's texts once it was read (info.frameCount: the frames it holds); defaults otherwise.
    StudyInfo info;
    // The file's Photometric Interpretation as it stores it, once the file was read; empty when
    // it has none.
    std::string photometric;
    // How the file stores its pixels, once it was read; the frame's spacings and rescale once
    // the frame was chosen.
    PixelDescription description;
    // The frame, when shown; empty otherwise.
    CLoadedImage image;

    bool Read() const { return status != LoadStatus::NotRead; }
    // The file was read and its pixel data passed the conversion (whether or not shown).
    bool Decoded() const { return Read() && status != LoadStatus::NotDecoded; }
    bool Shown() const {
        return status == LoadStatus::LoadedGray || status == LoadStatus::LoadedColour;
    }
    // The toolkit refused to build the frame's image (its status is the condition): the case the
    // dialog raises a message box for.
    bool ImageRefused() const { return status == LoadStatus::NotShown && !condition.empty(); }
};

// The lines a caller writes on standard error for a load that stopped in a step of the toolkit,
// each ended by a line end: "Error: <condition>: reading file: <path>" for a file not read,
// "Error: <condition>: decompressing file: <path>" for pixel data not decoded; empty otherwise.
std::string ToolkitLines(const LoadResult& result, const std::string& path);
