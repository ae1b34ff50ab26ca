/*
 * Lists the images of a folder or a DICOMDIR as studies and series. One pass over the folder
 * gathers its file names and picks out a DICOMDIR if there is one. A DICOMDIR that can be read
 * gives the grouping at once, without a call to the callbacks; otherwise the names go in turns
 * through header reading into one grouper. Cancelling drops what was grouped so far.
 */
#include "imaging/SeriesScan.h"

#include "imaging/DicomDirectory.h"
#include "imaging/SliceHeaderReader.h"
#include "platform/DirectorySearch.h"

#include <algorithm>
#include <vector>

namespace {

// Files read in one turn of the load's worker: a file the user selects meanwhile waits for at
// most these, a few milliseconds.
constexpr size_t kFilesPerTurn = 16;

std::optional<Grouping> ScanFiles(const std::wstring& folder,
                                  const std::vector<std::wstring>& names,
                                  const ScanCallbacks& callbacks) {
    CSeriesGrouper grouper;
    std::vector<std::wstring> paths;
    for (size_t first = 0; first < names.size(); first += kFilesPerTurn) {
        if (callbacks.cancelled && callbacks.cancelled())
            return std::nullopt;
        // 40 names make turns that end at 16, 32 and 40.
        const size_t end = std::min(first + kFilesPerTurn, names.size());
        paths.clear();
        for (size_t i = first; i < end; ++i)
            paths.push_back(folder + names[i]);
        std::vector<SliceHeader> headers = ReadSliceHeaders(paths);
        for (size_t i = first; i < end; ++i)
            grouper.Add(names[i], std::move(headers[i - first]));
        if (callbacks.progress)
            callbacks.progress(end, names.size());
    }
    return grouper.Finish();
}

} // namespace

std::optional<Grouping> ScanSeries(const std::wstring& path, const ScanCallbacks& callbacks) {
    // Without a slash, npos + 1 wraps to 0: folder is empty and named is the whole path.
    const size_t slash = path.rfind(L'/');
    const std::wstring folder = path.substr(0, slash + 1);
    const std::wstring named = path.substr(slash + 1);
    std::vector<std::wstring> names;
    std::optional<std::wstring> directory;
    for (platform::DirectoryEntry& entry : platform::SearchDirectory(folder)) {
        if (entry.isFolder)
            continue;
        // Of names differing only in letter case the first found stands, unless a later one is
        // exactly the name asked for.
        if (IsDicomDirectoryName(entry.name) && (!directory || entry.name == named))
            directory = entry.name;
        names.push_back(std::move(entry.name));
    }
    if (directory)
        if (std::optional<Grouping> grouping = ReadDicomDirectory(folder + *directory))
            return grouping;
    return ScanFiles(folder, names, callbacks);
}
