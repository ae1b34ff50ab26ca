#pragma once

#include "imaging/SeriesGrouping.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// What a scan tells its caller while it runs, and how the caller stops it.
struct ScanCallbacks {
    // After each file's header: how many were read, of how many.
    std::function<void(size_t read, size_t total)> progress;
    // Asked before each file; true ends the scan.
    std::function<bool()> cancelled;
};

// The series of a folder or a DICOMDIR: the one code behind the dialog's series list and the
// renderer's --series. path is a folder, ending with "/", or a DICOMDIR file. A folder that holds
// a DICOMDIR (any letter case) is listed from it when it can be read; otherwise each file of the
// folder is read up to its pixel data (ReadSliceHeader), in name order. Nothing when cancelled.
std::optional<Grouping> ScanSeries(const std::wstring& path, const ScanCallbacks& callbacks = {});
