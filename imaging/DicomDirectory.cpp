#include "imaging/DicomDirectory.h"

#include "imaging/DatasetExtent.h"
#include "imaging/DicomLoader.h"
#include "imaging/HeaderValues.h"
#include "imaging/StudyInfoReader.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/DeepStackThread.h"
#include "platform/FileSystemPath.h"
#include "platform/TextEncoding.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The toolkit links a DICOMDIR's records into a tree recursively, one level for each record
// below another: the stack gets this much for every element and item the walk counted.
constexpr size_t kStackPerObject = 64;

std::wstring ReadText(DcmItem& record, const DcmTagKey& tag) {
    OFString value;
    record.findAndGetOFString(tag, value);
    return ToWideString(value);
}

// A file ID's components: "DICOM\ST000\IM000" (values of the multi-valued attribute, each a
// folder or the file).
std::vector<std::wstring> FileIdComponents(DcmItem& record) {
    OFString joined;
    std::vector<std::wstring> components;
    if (record.findAndGetOFStringArray(DCM_ReferencedFileID, joined).bad())
        return components;
    const std::wstring text =
        platform::FromUtf8KeepingBytes(std::string_view(joined.c_str(), joined.length()));
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(L'\\', start), text.size());
        components.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::wstring Joined(const std::vector<std::wstring>& components) {
    std::wstring joined;
    for (const std::wstring& component : components)
        joined += (joined.empty() ? L"" : L"/") + component;
    return joined;
}

// Walks the record tree in order, carrying the values of the patient, study and series records
// above each record that names a file.
class RecordWalk {
public:
    RecordWalk(std::wstring folder) : m_paths(std::move(folder)) {}

    void Walk(DcmDirectoryRecord& root) {
        // Pairs of a record and the header its records below inherit; no recursion, so a
        // directory of any depth costs no stack here.
        std::vector<std::pair<DcmDirectoryRecord*, SliceHeader>> pending;
        for (unsigned long i = root.cardSub(); i > 0; --i)
            pending.emplace_back(root.getSub(i - 1), SliceHeader{});
        while (!pending.empty()) {
            auto [record, header] = std::move(pending.back());
            pending.pop_back();
            if (!record)
                continue;
            Inherit(*record, header);
            AddFile(*record, header);
            for (unsigned long i = record->cardSub(); i > 0; --i)
                pending.emplace_back(record->getSub(i - 1), header);
        }
    }

    bool NamedImages() const { return m_images > 0; }
    Grouping Finish() { return m_grouper.Finish(true); }

private:
    static void Inherit(DcmDirectoryRecord& record, SliceHeader& header) {
        switch (record.getRecordType()) {
        case ERT_Patient:
            header.patientName = ReadText(record, DCM_PatientName);
            header.patientId = ReadText(record, DCM_PatientID);
            break;
        case ERT_Study:
            header.studyUid = ReadUid(record, DCM_StudyInstanceUID);
            header.studyDate = ReadText(record, DCM_StudyDate);
            header.studyDescription = ReadText(record, DCM_StudyDescription);
            break;
        case ERT_Series:
            header.seriesUid = ReadUid(record, DCM_SeriesInstanceUID);
            header.modality = ReadText(record, DCM_Modality);
            header.seriesNumber = ReadInt(record, DCM_SeriesNumber);
            header.seriesDescription = ReadText(record, DCM_SeriesDescription);
            break;
        default:
            break;
        }
    }

    void AddFile(DcmDirectoryRecord& record, const SliceHeader& above) {
        const std::vector<std::wstring> components = FileIdComponents(record);
        if (components.empty())
            return;
        const std::optional<std::wstring> found = m_paths.Find(components);
        if (record.getRecordType() != ERT_Image) {
            if (found)
                m_grouper.Add(*found, {});
            return;
        }
        SliceHeader header = above;
        header.kind = found ? SliceHeader::Kind::Image : SliceHeader::Kind::Missing;
        header.place.instanceNumber = ReadInt(record, DCM_InstanceNumber);
        header.place.position = ReadDoubles<3>(&record, DCM_ImagePositionPatient);
        header.place.orientation = ReadDoubles<6>(&record, DCM_ImageOrientationPatient);
        header.place.frames = std::max(ReadInt(record, DCM_NumberOfFrames).value_or(1), 1);
        m_grouper.Add(found ? *found : Joined(components), std::move(header));
        ++m_images;
    }

    platform::CaseInsensitivePaths m_paths;
    CSeriesGrouper m_grouper;
    size_t m_images = 0;
};

bool IsDirectoryFile(DcmDicomDir& directory) {
    OFString sopClass;
    directory.getDirFileFormat().getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID,
                                                                   sopClass);
    return directory.error().good() && sopClass == UID_MediaStorageDirectoryStorage;
}

} // namespace

bool IsDicomDirectoryName(const std::wstring& name) {
    constexpr std::wstring_view kName = L"DICOMDIR";
    return name.size() == kName.size() &&
           std::equal(name.begin(), name.end(), kName.begin(), [](wchar_t a, wchar_t b) {
               return (a >= L'a' && a <= L'z' ? a - (L'a' - L'A') : a) == b;
           });
}

std::optional<Grouping> ReadDicomDirectory(const std::wstring& path) {
    const std::optional<std::string> fsPath = platform::ToFileSystemPath(path);
    if (!fsPath)
        return std::nullopt;
    std::optional<Grouping> grouping;
    try {
        const platform::ReadOnlyFile::Opened opened = platform::ReadOnlyFile::Open(*fsPath);
        if (!opened.file)
            return std::nullopt;
        const DatasetExtent extent = MeasureDatasetExtent(opened.file);
        if (!extent.WithinLimits())
            return std::nullopt;
        RecordWalk walk(path.substr(0, path.rfind(L'/') + 1));
        const size_t stack = LoaderStackBytes(extent.nestingDepth) +
                             static_cast<size_t>(extent.objects) * kStackPerObject;
        RunWithStack(stack, [&] {
            try {
                // Read only: the toolkit writes a DICOMDIR only when it was changed.
                DcmDicomDir directory(OFFilename(fsPath->c_str()));
                if (!IsDirectoryFile(directory))
                    return;
                walk.Walk(directory.getRootRecord());
                if (walk.NamedImages())
                    grouping = walk.Finish();
            } catch (const std::bad_alloc&) {
                grouping.reset();
            }
        });
    } catch (const std::bad_alloc&) {
        grouping.reset();
    }
    return grouping;
}
