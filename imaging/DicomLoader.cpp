#include "imaging/DicomLoader.h"

#include "imaging/ColourFrame.h"
#include "imaging/DatasetExtent.h"
#include "imaging/DecoderRegistration.h"
#include "imaging/DeepStackThread.h"
#include "imaging/FrameImage.h"
#include "imaging/FrameRescale.h"
#include "imaging/GraySamples.h"
#include "imaging/StudyInfoReader.h"
#include "imaging/WindowedFileStream.h"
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
const OFCondition kTooManyObjects(OFM_dcmdata, 0xF2, OF_error,
                                  "More elements and items than the file's size allows");
const OFCondition kNotDicom(OFM_dcmdata, 0xF3, OF_error,
                            "Not a DICOM file: elements repeated or out of order");
const OFCondition kOddFragment(OFM_dcmdata, 0xE0, OF_error,
                               "Pixel data holds a fragment of odd length before another");

OFCondition Refusal(DatasetExtent::Verdict verdict) {
    switch (verdict) {
    case DatasetExtent::Verdict::Within:
        break;
    case DatasetExtent::Verdict::TooDeepOrInflated:
        return kBeyondLimits;
    case DatasetExtent::Verdict::TooManyObjects:
        return kTooManyObjects;
    case DatasetExtent::Verdict::NotDicom:
        return kNotDicom;
    case DatasetExtent::Verdict::OddFragment:
        return kOddFragment;
    }
    return EC_Normal;
}

// Opening a FIFO or a device would block or read forever: only regular files are read. A file
// whose reading would exhaust the memory or take time out of proportion to its size is refused
// before the toolkit reads it.
OFCondition ReadFile(DcmFileFormat& fileFormat, const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return kNotRegularFile;
    // The parse takes the headers the walk read from memory.
    WindowCache windows;
    const OFCondition refusal = Refusal(MeasureDatasetExtent(path, &windows).Check(true));
    if (refusal.bad())
        return refusal;
    return LoadWindowed(fileFormat, path, DCM_MaxReadLength, &windows);
}

Uint16 Attribute(DcmDataset& dataset, const DcmTagKey& tag) {
    Uint16 value = 0;
    dataset.findAndGetUint16(tag, value);
    return value;
}

OFString Photometric(DcmDataset& dataset) {
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    return photometric;
}

bool ExceedsSampleLimit(DcmDataset& dataset) {
    const int64_t pixels = int64_t{Attribute(dataset, DCM_Rows)} * Attribute(dataset, DCM_Columns);
    if (pixels > kMaxImageSamples)
        return true;
    const int64_t samples = pixels * std::max<int64_t>(Attribute(dataset, DCM_SamplesPerPixel), 1);
    const int64_t storedBytes = (Attribute(dataset, DCM_BitsAllocated) + 7) / 8;
    const int64_t grayBytes = samples * (std::max<int64_t>(storedBytes, 2) + 4);
    // Anything but monochrome may become a colour image.
    const bool monochrome = Photometric(dataset).compare(0, 10, "MONOCHROME") == 0;
    const int64_t colourBytes =
        monochrome ? 0 : samples * storedBytes + pixels * kColourBytesPerPixel;
    return std::max(grayBytes, colourBytes) > kMaxFrameBytes;
}

// What a load ends in: its result and the message box it shows, if any. The toolkit's work runs on
// a thread of its own; the message box is shown on the caller's thread once that work is done.
struct Report {
    LoadResult result;
    std::wstring messageBox;
};

// The report for a file that was read but whose image cannot be shown: the message box.
Report NotShown(const std::string& reason) {
    return {{LoadStatus::NotShown, reason},
            L"Error: cannot load DICOM image (" + platform::FromUtf8(reason) + L")"};
}

Report NotShown(EI_Status status) {
    const char* text = DicomImage::getString(status);
    return NotShown(std::string(text ? text : ""));
}

template <typename T>
void CopyModalityValues(const T* values, Zentrel::CGrayImage<unsigned short>& image, size_t total) {
    FillSamples(values, total, image, [](T value) { return ToSample(value); });
}

// Fills image from the toolkit's modality values of the frame it was built for. False when the
// toolkit holds no values for the whole frame.
bool CopyFrame(const DicomImage& dicom, Zentrel::CGrayImage<unsigned short>& image) {
    const DiPixel* pixels = dicom.getInterData();
    const auto width = static_cast<int>(dicom.getWidth());
    const auto height = static_cast<int>(dicom.getHeight());
    if (!pixels || !pixels->getData() ||
        pixels->getCount() < static_cast<unsigned long>(width) * static_cast<unsigned long>(height))
        return false;
    const size_t total = size_t(width) * size_t(height);
    const void* data = pixels->getData();
    switch (pixels->getRepresentation()) {
    case EPR_Uint8:
        CopyModalityValues(static_cast<const Uint8*>(data), image, total);
        break;
    case EPR_Sint8:
        CopyModalityValues(static_cast<const Sint8*>(data), image, total);
        break;
    case EPR_Uint16:
        CopyModalityValues(static_cast<const Uint16*>(data), image, total);
        break;
    case EPR_Sint16:
        CopyModalityValues(static_cast<const Sint16*>(data), image, total);
        break;
    case EPR_Uint32:
        CopyModalityValues(static_cast<const Uint32*>(data), image, total);
        break;
    case EPR_Sint32:
        CopyModalityValues(static_cast<const Sint32*>(data), image, total);
        break;
    }
    image.m_nWidth = width;
    image.m_nHeight = height;
    image.m_bInverted = dicom.getPhotometricInterpretation() == EPI_Monochrome1;
    return true;
}

// The gray or the colour image from the toolkit's image of the frame, or the report why it is
// not shown.
Report ShowFrame(FrameImage& frameImage, Zentrel::CGrayImage<unsigned short>& image,
                 Zentrel::CColourImage& colour) {
    if (!frameImage.colour.valid)
        return NotShown(frameImage.colour.fault);
    DicomImage& dicom = *frameImage.image;
    if (dicom.getStatus() != EIS_Normal)
        return NotShown(dicom.getStatus());
    if (dicom.isMonochrome()) {
        if (!CopyFrame(dicom, image))
            return {{LoadStatus::NotShown, "No pixel data"}, {}};
        return {{LoadStatus::LoadedGray, {}}, {}};
    }
    if (!CopyColourFrame(dicom, frameImage.colour, colour))
        return {{LoadStatus::NotShown, "No pixel data"}, {}};
    return {{LoadStatus::LoadedColour, {}}, {}};
}

Report WithFrameCount(Report report, Uint32 frames) {
    report.result.frameCount = static_cast<int>(frames);
    return report;
}

// Decodes the frame of a file that was read and fills the holder its interpretation calls for.
Report ShowFileFrame(StudyInfo& info, DcmFileFormat& fileFormat, const std::string& path,
                     Zentrel::CGrayImage<unsigned short>& image, Zentrel::CColourImage& colour,
                     int frame) {
    DcmDataset& dataset = *fileFormat.getDataset();
    const Uint32 frames = FrameCount(dataset);
    info.frameCount = static_cast<int>(frames);
    info.frame = 0;
    info.hounsfieldUnits = false;
    if (ExceedsSampleLimit(dataset))
        return WithFrameCount(NotShown(EIS_MemoryFailure), frames);
    if (frame < 0 || static_cast<Uint32>(frame) >= frames)
        return {{LoadStatus::NotShown, "No such frame", static_cast<int>(frames)}, {}};
    info.frame = frame;
    UseFrameRescale(dataset, static_cast<Uint32>(frame));
    info.hounsfieldUnits = HasHounsfieldUnits(dataset);
    if (const std::string fault = RescaleFault(dataset); !fault.empty())
        return WithFrameCount(NotShown(fault), frames);

    FrameImage frameImage = MakeFrameImage(fileFormat, static_cast<Uint32>(frame));
    CleanupDecoders();
    if (frameImage.decoding.bad()) {
        const OFCondition condition = frameImage.decoding;
        WriteConsoleLine({"Error: ", condition.text(), ": decompressing file: ", path});
        if (condition == EJ_UnsupportedColorConversion)
            WriteConsoleLine({"Try --conv-never to disable color space conversion"});
        return {{LoadStatus::NotDecoded, condition.text(), static_cast<int>(frames)}, {}};
    }
    if (frameImage.plainGray) {
        if (!frameImage.plainGray->FillImage(image))
            return {{LoadStatus::NotShown, "No pixel data", static_cast<int>(frames)}, {}};
        return {{LoadStatus::LoadedGray, {}, static_cast<int>(frames)}, {}};
    }
    const DcmXfer target(EXS_LittleEndianExplicit);
    if (!dataset.canWriteXfer(EXS_LittleEndianExplicit)) {
        WriteConsoleLine(
            {"Error: no conversion to transfer syntax ", target.getXferName(), " possible"});
        return {{LoadStatus::NotDecoded, "No conversion to " + std::string(target.getXferName()),
                 static_cast<int>(frames)},
                {}};
    }
    return WithFrameCount(ShowFrame(frameImage, image, colour), frames);
}

// Reads the file and builds the frame's image: all of the toolkit's work on one file, including
// freeing the dataset, whose recursion through nested sequences follows the file.
Report ReadAndShow(StudyInfo& info, const std::string& path,
                   Zentrel::CGrayImage<unsigned short>& image, Zentrel::CColourImage& colour,
                   int frame) {
    RegisterDecoders();
    if (!dcmDataDict.isDictionaryLoaded())
        WriteConsoleLine({"Warning: no data dictionary loaded, ",
                          "check environment variable: ", DCM_DICT_ENVIRONMENT_VARIABLE});
    if (path.empty()) {
        WriteConsoleLine({"Error: invalid filename: <empty string>"});
        return {{LoadStatus::NotRead, "Invalid filename"}, {}};
    }

    DcmFileFormat fileFormat;
    const OFCondition condition = ReadFile(fileFormat, path);
    if (condition.bad()) {
        WriteConsoleLine({"Error: ", condition.text(), ": reading file: ", path});
        return {{LoadStatus::NotRead, condition.text()}, {}};
    }
    ReadStudyInfo(info, fileFormat);
    // Read before decoding, which may change it.
    const OFString photometric = Photometric(*fileFormat.getDataset());
    Report report = ShowFileFrame(info, fileFormat, path, image, colour, frame);
    report.result.photometric = photometric.c_str();
    return report;
}

// The toolkit reads, copies and frees sequences recursively, about 1.5 KiB of stack for each
// sequence and item within another, and every level of nesting takes at least 16 bytes of the
// file (a sequence and an item header of undefined length), or of what a deflated file inflates
// to (at most 1032 times its size). The thread that reads a file gets a stack for the deepest
// nesting the file can hold, at 4 KiB a level, so no file can overflow it, whatever the walk
// before the reading measured. It is reserved, not committed: a flat file touches a few pages.
size_t StackFor(const std::string& path) {
    constexpr uint64_t kBase = uint64_t{16} << 20;
    constexpr uint64_t kPerLevel = 4096;
    constexpr uint64_t kBytesPerLevel = 16;
    constexpr uint64_t kInflation = 1032;
    constexpr uint64_t kLargest = uint64_t{1} << 40; // address space, not memory
    struct stat status {};
    const uint64_t size = stat(path.c_str(), &status) == 0 ? uint64_t(status.st_size) : 0;
    const uint64_t levels = std::min(size, kLargest) * kInflation / kBytesPerLevel;
    return static_cast<size_t>(std::min(kLargest, kBase + levels * kPerLevel));
}

} // namespace

LoadResult LoadDicomFrame(StudyInfo& info, const std::wstring& path,
                          Zentrel::CGrayImage<unsigned short>& image, Zentrel::CColourImage& colour,
                          int frame) {
    const std::optional<std::string> fsPath = platform::ToFileSystemPath(path);
    if (!fsPath) {
        platform::ShowMessageBox(L"檔案路徑字串轉換之記憶體空間不足");
        return {LoadStatus::NotRead, "Path too long"};
    }
    Report report;
    const bool ran = RunWithStack(
        StackFor(*fsPath), [&] { report = ReadAndShow(info, *fsPath, image, colour, frame); });
    if (!ran) {
        const OFCondition condition = EC_MemoryExhausted;
        WriteConsoleLine({"Error: ", condition.text(), ": reading file: ", *fsPath});
        return {LoadStatus::NotRead, condition.text()};
    }
    if (!report.messageBox.empty())
        platform::ShowMessageBox(report.messageBox);
    return report.result;
}

bool LoadDicomImage(StudyInfo& info, std::wstring path,
                    Zentrel::CGrayImage<unsigned short>& image) {
    Zentrel::CColourImage colour;
    return LoadDicomFrame(info, path, image, colour).Decoded();
}
