#pragma once

#include <string>
#include <utility>

// What a load did with a file, for callers that act on it: the dialog's screen and status line,
// the renderer's exit status.
enum class LoadStatus {
    NotRead,      // the file was not read: texts and image are untouched
    NotDecoded,   // the file was read and its texts filled, but its pixel data could not be decoded
    NotShown,     // the file was read and its texts filled, but it holds no image that can be shown
    LoadedGray,   // the gray image holds the frame
    LoadedColour, // the colour image holds the frame
};

struct LoadResult {
    LoadResult() = default;
    LoadResult(LoadStatus status, std::string reason, int frameCount = 0)
        : status(status), reason(std::move(reason)), frameCount(frameCount) {}

    LoadStatus status = LoadStatus::NotRead;
    // Why the file was not read or its image not shown: the toolkit's condition or image status
    // text, as the reading line or the message box gives it. Empty after a load.
    std::string reason;
    // The frames the file holds, once it was read (1 for a single-frame file); 0 when not read.
    int frameCount = 0;
    // The file's Photometric Interpretation as it stores it, once the file was read; empty when
    // it has none.
    std::string photometric;

    bool Read() const { return status != LoadStatus::NotRead; }
    // The file was read and its pixel data passed the conversion (whether or not shown).
    bool Decoded() const { return Read() && status != LoadStatus::NotDecoded; }
    bool Shown() const {
        return status == LoadStatus::LoadedGray || status == LoadStatus::LoadedColour;
    }
};
