#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// The series list: the files of a folder (or of a DICOMDIR) grouped by study and series, each
// series in body order. No toolkit types: the dialog's list and the renderer's --series read it.

// What places an image in its series' body order.
struct SlicePlace {
    std::optional<int> instanceNumber;
    // Image Position (Patient) and Image Orientation (Patient), of the first frame.
    std::optional<std::array<double, 3>> position;
    std::optional<std::array<double, 6>> orientation;
    int frames = 1;
};

// What the series list needs of one file, read from its header (up to the pixel data) or from
// a DICOMDIR's records.
struct SliceHeader {
    enum class Kind {
        Image,    // a DICOM image: it has rows and columns
        Other,    // a DICOM file without an image: a report, a plan, a presentation state
        NotDicom, // not read as DICOM: a text file, a broken or refused file
        Missing,  // named by a DICOMDIR, but not on the disc
    };
    Kind kind = Kind::NotDicom;
    std::string studyUid;
    std::string seriesUid;
    std::wstring patientName;
    std::wstring patientId;
    std::wstring studyDate;
    std::wstring studyDescription;
    std::wstring modality;
    std::wstring seriesDescription;
    std::optional<int> seriesNumber;
    SlicePlace place;
};

// One image of a series: its path relative to the folder listed ("IM2", or a DICOMDIR's
// "DICOM/ST000/SE000/IM000" as found on the disc) and what orders it.
struct SeriesFile {
    std::wstring name;
    bool missing = false;
    SlicePlace place;
};

struct Series {
    std::string uid;
    std::wstring modality;
    std::wstring description;
    std::optional<int> number;
    std::vector<SeriesFile> files; // in body order
};

struct Study {
    std::string uid;
    std::wstring patientName;
    std::wstring patientId;
    std::wstring date;
    std::wstring description;
    std::vector<Series> series; // by series number, then description
};

struct Grouping {
    std::vector<Study> studies;       // by date, then first seen
    std::vector<std::wstring> others; // files that are not images, in the order added
    // Listed from a DICOMDIR (patients and studies are shown), rather than from the folder's
    // files.
    bool fromDirectory = false;

    size_t SeriesCount() const;
    // The series that stands index-th when the studies' series are counted in order.
    const Series& SeriesAt(size_t index) const;
};

// Collects files one by one and groups them. Series-wide values are kept once per series, so a
// file costs its name and its ordering values.
class CSeriesGrouper {
public:
    void Add(std::wstring name, SliceHeader header);
    // The studies and series in order, each series in body order.
    Grouping Finish(bool fromDirectory = false);

private:
    Grouping m_grouping;
};

// Sorts a series' files in body order: by the position of each slice along the normal of the
// series' orientation (the cross product of its row and column directions) where every file
// has a position and the series an orientation, then by Instance Number, then by name in
// natural order. Multi-frame files count as one entry.
void SortBodyOrder(std::vector<SeriesFile>& files);
