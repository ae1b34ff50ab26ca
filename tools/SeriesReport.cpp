#include "tools/SeriesReport.h"

#include "imaging/DicomDirectory.h"
#include "imaging/SeriesScan.h"
#include "platform/PathLookup.h"
#include "platform/TextEncoding.h"
#include "tools/RenderOptions.h"

#include <iostream>

namespace {

std::string Utf8(const std::wstring& text) {
    return platform::ToUtf8KeepingBytes(text);
}

int Refuse(const std::string& path, const std::string& reason) {
    std::cerr << "tavimo-render: " << path << ": " << reason << std::endl;
    return kExitLoadFailed;
}

} // namespace

int WriteSeriesReport(const Grouping& grouping, std::ostream& out) {
    bool first = true;
    for (const Study& study : grouping.studies) {
        for (const Series& series : study.series) {
            out << (first ? "" : "\n") << "Study UID: " << study.uid << "\n"
                << "Series UID: " << series.uid << "\n"
                << "Modality: " << Utf8(series.modality) << "\n"
                << "Series number: " << (series.number ? std::to_string(*series.number) : "")
                << "\n"
                << "Description: " << Utf8(series.description) << "\n"
                << "Images: " << series.files.size() << "\n";
            for (const SeriesFile& file : series.files)
                out << (file.missing ? "missing: " : "") << Utf8(file.name) << "\n";
            first = false;
        }
    }
    if (!grouping.others.empty()) {
        out << (first ? "" : "\n") << "Other files: " << grouping.others.size() << "\n";
        for (const std::wstring& name : grouping.others)
            out << Utf8(name) << "\n";
    }
    out.flush();
    if (!out) {
        std::cerr << "tavimo-render: cannot write standard output" << std::endl;
        return kExitCantCreate;
    }
    return kExitLoaded;
}

int PrintSeries(const std::string& path, std::ostream& out) {
    const platform::PathLookup lookup = platform::LookUpPath(platform::FromUtf8KeepingBytes(path));
    if (lookup.kind == platform::PathLookup::Kind::Missing)
        return Refuse(path, lookup.reason);
    std::wstring scanned = lookup.canonical;
    if (lookup.kind == platform::PathLookup::Kind::Folder) {
        if (!scanned.ends_with(L'/'))
            scanned += L'/';
    } else if (!IsDicomDirectoryName(scanned.substr(scanned.rfind(L'/') + 1))) {
        return Refuse(path, "is neither a folder nor a DICOMDIR");
    }
    return WriteSeriesReport(*ScanSeries(scanned), out);
}
