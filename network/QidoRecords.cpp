#include "network/QidoRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>

namespace network {
namespace {

QJsonArray Values(const QJsonObject& record, const char* tag) {
    return record.value(QLatin1String(tag)).toObject().value(QLatin1String("Value")).toArray();
}

QString Text(const QJsonObject& record, const char* tag) {
    QStringList texts;
    for (const QJsonValue& value : Values(record, tag))
        texts.push_back(value.toString());
    return texts.join(QLatin1Char('\\'));
}

// A person name's groups (alphabetic, ideographic, phonetic) joined by "=", empty trailing
// groups left out.
QString PersonName(const QJsonObject& record, const char* tag) {
    const QJsonObject name = Values(record, tag).at(0).toObject();
    QStringList groups;
    for (const char* group : {"Alphabetic", "Ideographic", "Phonetic"})
        groups.push_back(name.value(QLatin1String(group)).toString());
    while (!groups.isEmpty() && groups.back().isEmpty())
        groups.pop_back();
    return groups.join(QLatin1Char('='));
}

// A number given as a JSON number or, from some archives, as a string.
std::optional<double> Number(const QJsonValue& value) {
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<int> Integer(const QJsonObject& record, const char* tag) {
    const std::optional<double> number = Number(Values(record, tag).at(0));
    return number ? std::optional(static_cast<int>(*number)) : std::nullopt;
}

template <size_t N>
std::optional<std::array<double, N>> Vector(const QJsonObject& record, const char* tag) {
    const QJsonArray values = Values(record, tag);
    if (values.size() != static_cast<qsizetype>(N))
        return std::nullopt;
    std::array<double, N> vector{};
    for (size_t i = 0; i < N; ++i) {
        const std::optional<double> number = Number(values.at(static_cast<qsizetype>(i)));
        if (!number)
            return std::nullopt;
        vector[i] = *number;
    }
    return vector;
}

// What orders an instance in its series.
SlicePlace Place(const QJsonObject& record) {
    return {.instanceNumber = Integer(record, "00200013"),
            .position = Vector<3>(record, "00200032"),
            .orientation = Vector<6>(record, "00200037"),
            .frames = std::max(1, Integer(record, "00280008").value_or(1))};
}

template <typename Record, typename Read>
std::optional<std::vector<Record>> ParseRecords(const QByteArray& json, Read read) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // An archive answers a search that finds nothing with an empty body (204) or "[]".
    if (json.trimmed().isEmpty())
        return std::vector<Record>();
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<Record> records;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        Record record = read(value.toObject());
        if (record.uid.isEmpty())
            return std::nullopt; // every record names its UID
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

std::optional<std::vector<RemoteStudy>> ParseStudies(const QByteArray& json) {
    return ParseRecords<RemoteStudy>(json, [](const QJsonObject& record) {
        return RemoteStudy{.uid = Text(record, "0020000D"),
                           .patientName = PersonName(record, "00100010"),
                           .patientId = Text(record, "00100020"),
                           .date = Text(record, "00080020"),
                           .modalities = Text(record, "00080061"),
                           .description = Text(record, "00081030")};
    });
}

std::optional<std::vector<RemoteSeries>> ParseSeries(const QByteArray& json) {
    return ParseRecords<RemoteSeries>(json, [](const QJsonObject& record) {
        return RemoteSeries{.uid = Text(record, "0020000E"),
                            .modality = Text(record, "00080060"),
                            .description = Text(record, "0008103E"),
                            .number = Integer(record, "00200011"),
                            .instances = Integer(record, "00201209").value_or(0)};
    });
}

std::optional<std::vector<RemoteInstance>> ParseInstances(const QByteArray& json) {
    return ParseRecords<RemoteInstance>(json, [](const QJsonObject& record) {
        const SlicePlace place = Place(record);
        return RemoteInstance{.uid = Text(record, "00080018"),
                              .number = place.instanceNumber,
                              .position = place.position,
                              .orientation = place.orientation,
                              .frames = place.frames};
    });
}

std::optional<std::vector<RemoteSlice>> ParseSlices(const QByteArray& json) {
    return ParseRecords<RemoteSlice>(json, [](const QJsonObject& record) {
        const bool image = Integer(record, "00280010").value_or(0) > 0 &&
                           Integer(record, "00280011").value_or(0) > 0;
        return RemoteSlice{
            .uid = Text(record, "00080018"),
            .series = Text(record, "0020000E"),
            .header = {.kind = image ? SliceHeader::Kind::Image : SliceHeader::Kind::Other,
                       .studyUid = Text(record, "0020000D").toStdString(),
                       .seriesUid = Text(record, "0020000E").toStdString(),
                       .patientName = PersonName(record, "00100010").toStdWString(),
                       .patientId = Text(record, "00100020").toStdWString(),
                       .studyDate = Text(record, "00080020").toStdWString(),
                       .studyDescription = Text(record, "00081030").toStdWString(),
                       .modality = Text(record, "00080060").toStdWString(),
                       .seriesDescription = Text(record, "0008103E").toStdWString(),
                       .seriesNumber = Integer(record, "00200011"),
                       .place = Place(record)}};
    });
}

void SortInstances(std::vector<RemoteInstance>& instances) {
    std::vector<SeriesFile> files;
    std::map<std::wstring, RemoteInstance> byUid;
    for (RemoteInstance& instance : instances) {
        std::wstring uid = instance.uid.toStdWString();
        files.push_back({.name = uid,
                         .place = {.instanceNumber = instance.number,
                                   .position = instance.position,
                                   .orientation = instance.orientation,
                                   .frames = instance.frames}});
        byUid.emplace(std::move(uid), std::move(instance));
    }
    SortBodyOrder(files);
    instances.clear();
    for (const SeriesFile& file : files) {
        auto found = byUid.find(file.name);
        if (found != byUid.end())
            instances.push_back(std::move(found->second)); // a UID listed twice counts once
        byUid.erase(file.name);
    }
}

void SortNewestFirst(std::vector<RemoteStudy>& studies) {
    std::stable_sort(studies.begin(), studies.end(),
                     [](const RemoteStudy& a, const RemoteStudy& b) { return a.date > b.date; });
}

} // namespace network
