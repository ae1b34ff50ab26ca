#pragma once

#include "imaging/SeriesGrouping.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace network {

// What a QIDO-RS answer (application/dicom+json) says of a study, a series or an instance.
// Texts arrive decoded: the archive converts them from the study's character set to UTF-8.
struct RemoteStudy {
    QString uid;
    QString patientName; // its groups joined by "=", as the header writes them
    QString patientId;
    QString date;       // YYYYMMDD
    QString modalities; // "CT\PT"
    QString description;
};

struct RemoteSeries {
    QString uid;
    QString modality;
    QString description;
    std::optional<int> number;
    int instances = 0;
};

struct RemoteInstance {
    QString uid;
    std::optional<int> number;
    std::optional<std::array<double, 3>> position;
    std::optional<std::array<double, 6>> orientation;
    int frames = 1;
};

// An instance of a study-wide or series-wide search with what the series list reads of a file's
// header; an instance without Rows and Columns is not an image (SliceHeader::Kind::Other).
struct RemoteSlice {
    QString uid; // the instance's
    QString series;
    SliceHeader header;
};

// The records of a QIDO-RS answer, or nothing when the answer is not a JSON array of objects.
std::optional<std::vector<RemoteStudy>> ParseStudies(const QByteArray& json);
std::optional<std::vector<RemoteSeries>> ParseSeries(const QByteArray& json);
std::optional<std::vector<RemoteInstance>> ParseInstances(const QByteArray& json);
std::optional<std::vector<RemoteSlice>> ParseSlices(const QByteArray& json);

// Sorts a series' instances in body order, as a local series is sorted (SortBodyOrder).
void SortInstances(std::vector<RemoteInstance>& instances);

// Studies newest first (by date; studies without one last), keeping the archive's order among
// equals.
void SortNewestFirst(std::vector<RemoteStudy>& studies);

} // namespace network
