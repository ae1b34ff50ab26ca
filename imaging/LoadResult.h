#pragma once

#include <string>

// What a load did with a file, for callers that act on it: the dialog's screen and status line,
// the renderer's exit status.
enum class LoadStatus {
    NotRead,    // the file was not read: texts and image are untouched
    NotDecoded, // the file was read and its texts filled, but its pixel data could not be decoded
    NotShown,   // the file was read and its texts filled, but it holds no image that can be shown
    LoadedGray, // the gray image holds the frame
};

struct LoadResult {
    LoadStatus status = LoadStatus::NotRead;
    // Why the file was not read or its image not shown: the toolkit's condition or image status
    // text, as the reading line or the message box gives it. Empty after a load.
    std::string reason;

    bool Read() const { return status != LoadStatus::NotRead; }
    bool Shown() const { return status == LoadStatus::LoadedGray; }
};
