// tavimo-render --series over a folder or a DICOMDIR (SeriesReport.h).
#include "imaging/DicomDirectory.h"
#include "imaging/SeriesScan.h"
#include "platform/PathLookup.h"
#include "platform/TextEncoding.h"
#include "tools/RenderOptions.h"
#include "tools/SeriesReport.h"

#include <iostream>

namespace {

// Gives the exit status back, so that a caller can report and return in one statement.
int Refuse(const std::string& path, const std::string& reason) {
    std::cerr << "tavimo-render: " << path << ": " << reason << std::endl;
    return kExitLoadFailed;
}

} // namespace

int PrintSeries(const std::string& path, std::ostream& out) {
    const platform::PathLookup lookup = platform::LookUpPath(platform::FromUtf8KeepingBytes(path));
    if (lookup.kind == platform::PathLookup::Kind::Missing)
        return Refuse(path, lookup.reason);
    std::wstring scanned = lookup.canonical;
    // A folder is scanned by a path ending in a slash; the root already has one and gets no
    // second. Anything else must have a DICOMDIR's name as its last component. Without a slash,
    // rfind gives npos, and npos + 1 wraps to 0, so the whole path is tested.
    if (lookup.kind == platform::PathLookup::Kind::Folder) {
        if (!scanned.ends_with(L'/'))
            scanned += L'/';
    } else if (!IsDicomDirectoryName(scanned.substr(scanned.rfind(L'/') + 1))) {
        return Refuse(path, "is neither a folder nor a DICOMDIR");
    }
    return WriteSeriesReport(*ScanSeries(scanned), out);
}
