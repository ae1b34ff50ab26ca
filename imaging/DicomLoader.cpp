#include "imaging/DicomLoader.h"

#include "imaging/DatasetExtent.h"
#include "imaging/DecoderRegistration.h"
#include "imaging/StudyInfoReader.h"
#include "platform/FileSystemPath.h"
#include "platform/MessageBox.h"
#include "platform/TextEncoding.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmjpeg/djutils.h>
#include <dcmtk/ofstd/ofconsol.h>

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>

namespace {

// One line on the toolkit's console, written piece by piece, ended and flushed.
void WriteConsoleLine(std::initializer_list<std::string_view> pieces) {
    auto& err = ofConsole.lockCerr();
    for (std::string_view piece : pieces)
        err.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    err << std::endl;
    ofConsole.unlockCerr();
}

const OFCondition kNotRegularFile(OFM_dcmdata, 0xF0, OF_error, "Not a regular file");
const OFCondition kBeyondLimits(OFM_dcmdata, 0xF1, OF_error,
                                "Sequences nested too deeply or deflated values too large");

// Opening a FIFO or a device would block or read forever: only regular files are read. A file
// whose reading would exhaust the stack or the memory is refused before the toolkit reads it.
OFCondition ReadFile(DcmFileFormat& fileFormat, const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return kNotRegularFile;
    if (!MeasureDatasetExtent(path).WithinLimits())
        return kBeyondLimits;
    return fileFormat.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength,
                               ERM_autoDetect);
}

bool ExceedsSampleLimit(DcmDataset& dataset) {
    Uint16 rows = 0;
    Uint16 columns = 0;
    dataset.findAndGetUint16(DCM_Rows, rows);
    dataset.findAndGetUint16(DCM_Columns, columns);
    return int64_t{rows} * int64_t{columns} > kMaxImageSamples;
}

// The message box for a file that was read but whose image cannot be shown.
LoadResult NotShown(EI_Status status) {
    const char* text = DicomImage::getString(status);
    const std::string reason = text ? text : "";
    platform::ShowMessageBox(L"Error: cannot load DICOM image (" + platform::FromUtf8(reason) +
                             L")");
    return {LoadStatus::NotShown, reason};
}

// A modality value as a sample. Values narrower than int are shifted in int, which the
// compiler turns into vector instructions; 32-bit values in 64 bits, where the sum may overflow.
template <typename T> unsigned short ToSample(T value) {
    using Wide = std::conditional_t<(sizeof(T) < sizeof(int)), int, int64_t>;
    const Wide shifted = static_cast<Wide>(value) + kModalityOffset;
    return static_cast<unsigned short>(std::clamp<Wide>(shifted, 0, kMaxSample));
}

// Converts in chunks through a small buffer, so that the conversion runs over plain arrays and
// the sequence is written with block copies rather than one element at a time.
template <typename T>
void CopyModalityValues(const T* values, Zentrel::CGrayImage<unsigned short>& image) {
    constexpr size_t kChunk = 4096;
    unsigned short chunk[kChunk];
    auto sample = image.begin();
    for (size_t done = 0, total = image.size(); done < total;) {
        const size_t count = std::min(kChunk, total - done);
        const T* source = values + done;
        if (count == kChunk) {
            // A fixed count, which the compiler vectorizes.
            for (size_t i = 0; i < kChunk; ++i)
                chunk[i] = ToSample(source[i]);
        } else {
            for (size_t i = 0; i < count; ++i)
                chunk[i] = ToSample(source[i]);
        }
        sample = std::copy(chunk, chunk + count, sample);
        done += count;
    }
}

// Fills image from the toolkit's modality values of the first frame. False when the toolkit
// holds no values for the whole frame.
bool CopyFirstFrame(const DicomImage& dicom, Zentrel::CGrayImage<unsigned short>& image) {
    const DiPixel* pixels = dicom.getInterData();
    const auto width = static_cast<int>(dicom.getWidth());
    const auto height = static_cast<int>(dicom.getHeight());
    if (!pixels || !pixels->getData() ||
        pixels->getCount() < static_cast<unsigned long>(width) * static_cast<unsigned long>(height))
        return false;
    image.Create(width, height);
    image.m_bInverted = dicom.getPhotometricInterpretation() == EPI_Monochrome1;
    const void* data = pixels->getData();
    switch (pixels->getRepresentation()) {
    case EPR_Uint8:
        CopyModalityValues(static_cast<const Uint8*>(data), image);
        break;
    case EPR_Sint8:
        CopyModalityValues(static_cast<const Sint8*>(data), image);
        break;
    case EPR_Uint16:
        CopyModalityValues(static_cast<const Uint16*>(data), image);
        break;
    case EPR_Sint16:
        CopyModalityValues(static_cast<const Sint16*>(data), image);
        break;
    case EPR_Uint32:
        CopyModalityValues(static_cast<const Uint32*>(data), image);
        break;
    case EPR_Sint32:
        CopyModalityValues(static_cast<const Sint32*>(data), image);
        break;
    }
    return true;
}

} // namespace

LoadResult LoadDicomFrame(StudyInfo& info, const std::wstring& path,
                          Zentrel::CGrayImage<unsigned short>& image) {
    const std::optional<std::string> fsPath = platform::ToFileSystemPath(path);
    if (!fsPath) {
        platform::ShowMessageBox(L"檔案路徑字串轉換之記憶體空間不足");
        return {LoadStatus::NotRead, "Path too long"};
    }

    RegisterDecoders();
    if (!dcmDataDict.isDictionaryLoaded())
        WriteConsoleLine({"Warning: no data dictionary loaded, ",
                          "check environment variable: ", DCM_DICT_ENVIRONMENT_VARIABLE});
    if (fsPath->empty()) {
        WriteConsoleLine({"Error: invalid filename: <empty string>"});
        return {LoadStatus::NotRead, "Invalid filename"};
    }

    DcmFileFormat fileFormat;
    OFCondition condition = ReadFile(fileFormat, *fsPath);
    if (condition.bad()) {
        WriteConsoleLine({"Error: ", condition.text(), ": reading file: ", *fsPath});
        return {LoadStatus::NotRead, condition.text()};
    }
    ReadStudyInfo(info, fileFormat);

    DcmDataset& dataset = *fileFormat.getDataset();
    const DcmXfer target(EXS_LittleEndianExplicit);
    if (ExceedsSampleLimit(dataset))
        return NotShown(EIS_MemoryFailure);
    condition = dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    if (condition.bad()) {
        WriteConsoleLine({"Error: ", condition.text(), ": decompressing file: ", *fsPath});
        if (condition == EJ_UnsupportedColorConversion)
            WriteConsoleLine({"Try --conv-never to disable color space conversion"});
        return {LoadStatus::NotDecoded, condition.text()};
    }
    if (!dataset.canWriteXfer(EXS_LittleEndianExplicit)) {
        WriteConsoleLine(
            {"Error: no conversion to transfer syntax ", target.getXferName(), " possible"});
        return {LoadStatus::NotDecoded, "No conversion to " + std::string(target.getXferName())};
    }
    fileFormat.loadAllDataIntoMemory();
    CleanupDecoders();

    // Built on the syntax the data now has, for the first frame alone: the one on display.
    const auto dicom =
        std::make_unique<DicomImage>(&fileFormat, EXS_LittleEndianExplicit, 0UL, 0UL, 1UL);
    if (dicom->getStatus() != EIS_Normal)
        return NotShown(dicom->getStatus());
    // Only monochrome images are shown. Where the toolkit's colour support is loaded into the
    // process after all, a colour image builds fine and is refused here like everywhere else.
    if (!dicom->isMonochrome())
        return NotShown(EIS_NotSupportedValue);
    if (!CopyFirstFrame(*dicom, image))
        return {LoadStatus::NotShown, "No pixel data"};
    return {LoadStatus::LoadedGray, {}};
}

bool LoadDicomImage(StudyInfo& info, std::wstring path,
                    Zentrel::CGrayImage<unsigned short>& image) {
    const LoadStatus status = LoadDicomFrame(info, path, image).status;
    return status != LoadStatus::NotRead && status != LoadStatus::NotDecoded;
}
