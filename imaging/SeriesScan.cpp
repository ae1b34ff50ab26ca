#include "imaging/SeriesScan.h"

#include "imaging/DicomDirectory.h"
#include "imaging/SliceHeaderReader.h"
#include "platform/DirectorySearch.h"

#include <algorithm>
#include <vector>

namespace {

std::optional<Grouping> ScanFiles(const std::wstring& folder,
                                  const std::vector<std::wstring>& names,
                                  const ScanCallbacks& callbacks) {
    CSeriesGrouper grouper;
    for (size_t i = 0; i < names.size(); ++i) {
        if (callbacks.cancelled && callbacks.cancelled())
            return std::nullopt;
        grouper.Add(names[i], ReadSliceHeader(folder + names[i]));
        if (callbacks.progress)
            callbacks.progress(i + 1, names.size());
    }
    return grouper.Finish();
}

} // namespace

std::optional<Grouping> ScanSeries(const std::wstring& path, const ScanCallbacks& callbacks) {
    const size_t slash = path.rfind(L'/');
    const std::wstring folder = path.substr(0, slash + 1);
    const std::wstring named = path.substr(slash + 1);
    std::vector<std::wstring> names;
    std::optional<std::wstring> directory;
    for (platform::DirectoryEntry& entry : platform::SearchDirectory(folder)) {
        if (entry.isFolder)
            continue;
        if (IsDicomDirectoryName(entry.name) && (!directory || entry.name == named))
            directory = entry.name;
        names.push_back(std::move(entry.name));
    }
    if (directory)
        if (std::optional<Grouping> grouping = ReadDicomDirectory(folder + *directory))
            return grouping;
    return ScanFiles(folder, names, callbacks);
}
