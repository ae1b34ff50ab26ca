/*
 * Writes an already built grouping as text in one pass and judges the output once, by the stream's
 * state at the end.
 */
#include "tools/SeriesReport.h"

#include "platform/TextEncoding.h"
#include "tools/RenderOptions.h"

#include <iostream>

namespace {

std::string Utf8(const std::wstring& text) {
    return platform::ToUtf8KeepingBytes(text);
}

} // namespace

int WriteSeriesReport(const Grouping& grouping, std::ostream& out) {
    // Stays true until a series is written, so empty lines only part blocks; a study without
    // series leaves it true.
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
            // Missing files count in "Images" too: three entries with one missing give "Images:
            // 3".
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
    // Buffered text may fail only when flushed, so this precedes the test; an earlier write
    // failure stays set in the stream and is caught too.
    out.flush();
    if (!out) {
        std::cerr << "tavimo-render: cannot write standard output" << std::endl;
        return kExitCantCreate;
    }
    return kExitLoaded;
}
