#include "imaging/SeriesGrouping.h"

#include "platform/NaturalOrder.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <tuple>

namespace {

// A file without the UID is a study or series of its own: files that lack it are not known to
// belong together.
template <typename Item> Item& FindOrAdd(std::vector<Item>& items, const std::string& uid) {
    const auto found = std::find_if(items.rbegin(), items.rend(),
                                    [&](const Item& item) { return item.uid == uid; });
    if (!uid.empty() && found != items.rend())
        return *found;
    items.emplace_back();
    items.back().uid = uid;
    return items.back();
}

// The direction of the slices' normal, from the first file that has an orientation.
std::optional<std::array<double, 3>> SeriesNormal(const std::vector<SeriesFile>& files) {
    for (const SeriesFile& file : files) {
        if (!file.place.orientation)
            continue;
        const std::array<double, 6>& o = *file.place.orientation;
        return std::array<double, 3>{o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5],
                                     o[0] * o[4] - o[1] * o[3]};
    }
    return std::nullopt;
}

int NaturalNameOrder(const std::wstring& a, const std::wstring& b) {
    const int natural = platform::NaturalCompare(platform::ToUtf8(a), platform::ToUtf8(b));
    return natural != 0 ? natural : a.compare(b);
}

// Instance Number, files without one after those with; then the name.
bool BeforeByNumber(const SeriesFile& a, const SeriesFile& b) {
    if (a.place.instanceNumber.has_value() != b.place.instanceNumber.has_value())
        return a.place.instanceNumber.has_value();
    if (a.place.instanceNumber != b.place.instanceNumber)
        return *a.place.instanceNumber < *b.place.instanceNumber;
    return NaturalNameOrder(a.name, b.name) < 0;
}

} // namespace

size_t Grouping::SeriesCount() const {
    size_t count = 0;
    for (const Study& study : studies)
        count += study.series.size();
    return count;
}

const Series& Grouping::SeriesAt(size_t index) const {
    for (const Study& study : studies) {
        if (index < study.series.size())
            return study.series[index];
        index -= study.series.size();
    }
    return studies.back().series.back();
}

void CSeriesGrouper::Add(std::wstring name, SliceHeader header) {
    if (header.kind != SliceHeader::Kind::Image && header.kind != SliceHeader::Kind::Missing) {
        m_grouping.others.push_back(std::move(name));
        return;
    }
    Study& study = FindOrAdd(m_grouping.studies, header.studyUid);
    if (study.series.empty()) {
        study.patientName = std::move(header.patientName);
        study.patientId = std::move(header.patientId);
        study.date = std::move(header.studyDate);
        study.description = std::move(header.studyDescription);
    }
    Series& series = FindOrAdd(study.series, header.seriesUid);
    if (series.files.empty()) {
        series.modality = std::move(header.modality);
        series.description = std::move(header.seriesDescription);
        series.number = header.seriesNumber;
    }
    series.files.push_back(
        {std::move(name), header.kind == SliceHeader::Kind::Missing, header.place});
}

Grouping CSeriesGrouper::Finish(bool fromDirectory) {
    Grouping grouping = std::move(m_grouping);
    m_grouping = {};
    grouping.fromDirectory = fromDirectory;
    // Stable sorts: studies of one date, and series of one number and description, stay in
    // the order they were first seen.
    std::stable_sort(grouping.studies.begin(), grouping.studies.end(),
                     [](const Study& a, const Study& b) { return a.date < b.date; });
    for (Study& study : grouping.studies) {
        std::stable_sort(
            study.series.begin(), study.series.end(), [](const Series& a, const Series& b) {
                // Series without a number after those with one.
                const auto key = [](const Series& s) {
                    return std::make_tuple(s.number.value_or(INT32_MAX), std::cref(s.description));
                };
                return key(a) < key(b);
            });
        for (Series& series : study.series)
            SortBodyOrder(series.files);
    }
    return grouping;
}

void SortBodyOrder(std::vector<SeriesFile>& files) {
    const std::optional<std::array<double, 3>> normal = SeriesNormal(files);
    const bool positioned =
        normal && std::all_of(files.begin(), files.end(), [](const SeriesFile& file) {
            return file.place.position.has_value();
        });
    if (!positioned) {
        std::sort(files.begin(), files.end(), BeforeByNumber);
        return;
    }
    const auto along = [&](const SeriesFile& file) {
        const std::array<double, 3>& p = *file.place.position;
        const std::array<double, 3>& n = *normal;
        return p[0] * n[0] + p[1] * n[1] + p[2] * n[2];
    };
    std::sort(files.begin(), files.end(), [&](const SeriesFile& a, const SeriesFile& b) {
        const double da = along(a);
        const double db = along(b);
        if (da != db)
            return da > db; // the far end first: an axial series from the head down
        return BeforeByNumber(a, b);
    });
}
