/*
 * Reads a batch of file headers on a deep stack and turns each into a SliceHeader. A file is
 * opened, measured by a walk and parsed only if the walk stays within the limits; both passes
 * share the open file and its window cache. The values wanted are then taken from the parsed
 * dataset. A file that fails to open, measure or load keeps its default header, Kind::NotDicom,
 * and the batch goes on with the next.
 */
#include "imaging/SliceHeaderReader.h"

#include "imaging/DatasetExtent.h"
#include "imaging/DicomLoader.h"
#include "imaging/FrameImage.h"
#include "imaging/FunctionalGroups.h"
#include "imaging/HeaderValues.h"
#include "imaging/StudyInfoReader.h"
#include "imaging/WindowedFileStream.h"
#include "platform/DeepStackThread.h"
#include "platform/FileSystemPath.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <new>

namespace {

// Values longer than this stay on disk: the header's texts and numbers are all shorter.
constexpr Uint32 kHeaderValueBytes = 4096;

// A value of the first frame: at the top level, else in the frame's functional groups.
template <size_t N>
std::optional<std::array<double, N>> FirstFrameValue(DcmDataset& dataset, const DcmTagKey& macro,
                                                     const DcmTagKey& tag) {
    if (auto values = ReadDoubles<N>(&dataset, tag))
        return values;
    return ReadDoubles<N>(FrameMacro(dataset, 0, macro, tag), tag);
}

void FillHeader(SliceHeader& header, DcmFileFormat& fileFormat) {
    DcmDataset& dataset = *fileFormat.getDataset();
    StudyInfo info;
    ReadStudyInfo(info, fileFormat);
    Uint16 rows = 0;
    Uint16 columns = 0;
    dataset.findAndGetUint16(DCM_Rows, rows);
    dataset.findAndGetUint16(DCM_Columns, columns);
    // Absent Rows or Columns count as 0, so a report that has neither becomes Other.
    header.kind = rows > 0 && columns > 0 ? SliceHeader::Kind::Image : SliceHeader::Kind::Other;
    header.studyUid = ReadUid(dataset, DCM_StudyInstanceUID);
    header.seriesUid = ReadUid(dataset, DCM_SeriesInstanceUID);
    header.patientName = std::move(info.patientName);
    header.patientId = std::move(info.patientId);
    header.studyDate = std::move(info.studyDate);
    header.seriesDescription = std::move(info.seriesDescription);
    OFString modality;
    dataset.findAndGetOFString(DCM_Modality, modality);
    header.modality = ToWideString(modality);
    header.seriesNumber = ReadInt(dataset, DCM_SeriesNumber);
    header.place.instanceNumber = ReadInt(dataset, DCM_InstanceNumber);
    header.place.position =
        FirstFrameValue<3>(dataset, DCM_PlanePositionSequence, DCM_ImagePositionPatient);
    // ReadStudyInfo looks for the orientation at the top level only; the fallback also finds it in
    // the first frame's functional groups.
    header.place.orientation = info.imageOrientation
                                   ? info.imageOrientation
                                   : FirstFrameValue<6>(dataset, DCM_PlaneOrientationSequence,
                                                        DCM_ImageOrientationPatient);
    // Clamped before the cast: a count of 3000000000 gives 2147483647, not a negative number.
    header.place.frames = static_cast<int>(std::min<Uint32>(FrameCount(dataset), INT32_MAX));
}

// One file, on the worker's stack: opened once, walked, then parsed up to the pixel data.
SliceHeader ReadOnStack(const std::wstring& path) {
    SliceHeader header;
    const std::optional<std::string> fsPath = platform::ToFileSystemPath(path);
    if (!fsPath)
        return header;
    try {
        const platform::ReadOnlyFile::Opened opened = platform::ReadOnlyFile::Open(*fsPath);
        if (!opened.file)
            return header;
        WindowCache windows;
        // The walk has to come before the parse, which would otherwise meet nesting deeper than
        // the stack was sized for.
        if (!MeasureDatasetExtent(opened.file, &windows).WithinLimits())
            return header;
        DcmFileFormat fileFormat;
        if (LoadWindowed(fileFormat, opened.file, kHeaderValueBytes, &windows, DCM_PixelData)
                .good())
            FillHeader(header, fileFormat);
    } catch (const std::bad_alloc&) {
        // Memory can run out halfway through FillHeader, when kind may already say Image; the
        // reset keeps a half-filled header out of the list.
        header = {};
    }
    return header;
}

} // namespace

std::vector<SliceHeader> ReadSliceHeaders(const std::vector<std::wstring>& paths) {
    // Sized up front so that headers[i] belongs to paths[i] even where a read fails; ScanFiles
    // pairs names and headers by index.
    std::vector<SliceHeader> headers(paths.size());
    // The deepest stack any file the walk lets through can need, so that one turn serves all.
    RunWithStack(LoaderStackBytes(kMaxSequenceNesting), [&] {
        for (size_t i = 0; i < paths.size(); ++i)
            headers[i] = ReadOnStack(paths[i]);
    });
    return headers;
}

// One path gives exactly one header, so front() has an element even for an unreadable file.
SliceHeader ReadSliceHeader(const std::wstring& path) {
    return ReadSliceHeaders({path}).front();
}
