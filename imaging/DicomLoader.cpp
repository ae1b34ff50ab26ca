#include "imaging/DicomLoader.h"

#include "imaging/ColourFrame.h"
#include "imaging/CompiledDictionary.h"
#include "imaging/DatasetExtent.h"
#include "imaging/DecoderRegistration.h"
#include "imaging/FractionalRescale.h"
#include "imaging/FrameImage.h"
#include "imaging/FrameRescale.h"
#include "imaging/FrameValues.h"
#include "imaging/GraySamples.h"
#include "imaging/HighThroughputJpeg2000.h"
#include "imaging/InterValues.h"
#include "imaging/JoinedFragments.h"
#include "imaging/LoadReason.h"
#include "imaging/OverlayPlanes.h"
#include "imaging/PixelDescriptionReader.h"
#include "imaging/PixelFragments.h"
#include "imaging/StudyInfoReader.h"
#include "imaging/WindowedFileStream.h"
#include "platform/DeepStackThread.h"
#include "platform/FileSystemPath.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

void Fail(LoadResult& result, LoadStatus status, LoadFailure failure) {
    result.status = status;
    result.reason = std::move(failure.reason);
    result.condition = std::move(failure.condition);
    result.image.Clear();
}

// Whether the file carries "DICM" after its 128-byte preamble.
bool HasDicomPrefix(const platform::ReadOnlyFile& file) {
    char prefix[4] = {};
    return file.ReadAt(prefix, sizeof prefix, 128) == 4 && std::memcmp(prefix, "DICM", 4) == 0;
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

// Fills image from the toolkit's modality values of the frame it was built for. False when the
// toolkit holds no values for the whole frame.
bool CopyFrame(const DicomImage& dicom, Zentrel::CGrayImage<unsigned short>& image) {
    const bool held = VisitInterValues(dicom, [&](const auto* values, size_t total) {
        FillSamples(values, total, image, [](auto value) { return ToSample(value); });
    });
    if (!held)
        return false;
    image.m_nWidth = static_cast<int>(dicom.getWidth());
    image.m_nHeight = static_cast<int>(dicom.getHeight());
    image.m_bInverted = dicom.getPhotometricInterpretation() == EPI_Monochrome1;
    return true;
}

// The toolkit's image reports any attribute it lacks, the pixel data included, as a missing
// attribute: said as what the file lacks.
LoadFailure MissingAttribute(DcmDataset& dataset) {
    const LoadFailure failure = ImageFailure(EIS_MissingAttribute);
    if (dataset.tagExists(DCM_PixelData))
        return {"lacks an attribute its image needs", failure.condition};
    if (dataset.tagExists(DCM_FloatPixelData) || dataset.tagExists(DCM_DoubleFloatPixelData))
        return {"holds floating-point pixel data, which is not shown", failure.condition};
    return failure;
}

// Fills the gray or the colour image from the toolkit's image of the frame, or says why it is not
// shown.
void ShowFrame(FrameImage& frameImage, DcmDataset& dataset, LoadResult& result) {
    if (!frameImage.colour.valid)
        return Fail(result, LoadStatus::NotShown,
                    frameImage.colour.fault == DicomImage::getString(EIS_InvalidValue)
                        ? ImageFailure(EIS_InvalidValue)
                        : LoadFailure{"has a colour table shorter than it declares",
                                      frameImage.colour.fault});
    DicomImage& dicom = *frameImage.image;
    if (dicom.getStatus() == EIS_MissingAttribute)
        return Fail(result, LoadStatus::NotShown, MissingAttribute(dataset));
    if (dicom.getStatus() != EIS_Normal)
        return Fail(result, LoadStatus::NotShown, ImageFailure(dicom.getStatus()));
    const bool filled = dicom.isMonochrome()
                            ? CopyFrame(dicom, result.image.MakeGray())
                            : CopyColourFrame(dicom, frameImage.colour, result.image.MakeColour());
    if (!filled)
        return Fail(result, LoadStatus::NotShown, {"has no pixel values to show", {}});
    result.status = dicom.isMonochrome() ? LoadStatus::LoadedGray : LoadStatus::LoadedColour;
}

// Reads what the frame's texts and values need from a file that was read, and takes a fractional
// rescale out of its dataset; false where the frame cannot be shown (the load has failed).
bool PrepareFrame(DcmFileFormat& fileFormat, int frame, LoadResult& result,
                  std::optional<FractionalRescale>& fractional) {
    DcmDataset& dataset = *fileFormat.getDataset();
    StudyInfo& info = result.info;
    const Uint32 frames = FrameCount(dataset);
    info.frameCount = static_cast<int>(frames);
    info.frame = 0;
    info.hounsfieldUnits = false;
    info.storedWindows.clear();
    info.overlays = {};
    info.exactValues.reset();
    if (ExceedsSampleLimit(dataset)) {
        Fail(result, LoadStatus::NotShown, ImageFailure(EIS_MemoryFailure));
        return false;
    }
    if (frame < 0 || static_cast<Uint32>(frame) >= frames) {
        Fail(result, LoadStatus::NotShown,
             {"has no frame " + std::to_string(int64_t{frame} + 1) + " (" + std::to_string(frames) +
                  " in the file)",
              {}});
        return false;
    }
    info.frame = frame;
    UseFrameRescale(dataset, static_cast<Uint32>(frame));
    info.hounsfieldUnits = HasHounsfieldUnits(dataset);
    ReadFrameValues(info, dataset, static_cast<Uint32>(frame));
    ReadFrameDescription(result.description, dataset, static_cast<Uint32>(frame));
    // HTJ2K frames may skip the toolkit's image (PlainGrayFrame), so they keep their rescale;
    // frames of our other decoders skip it only where no fractional rescale was taken.
    fractional =
        IsHighThroughputJpeg2000(fileFormat) ? std::nullopt : TakeFractionalRescale(dataset);
    if (const std::string fault = RescaleFault(dataset); !fault.empty()) {
        Fail(result, LoadStatus::NotShown, {"has a rescale that gives no values to show", fault});
        return false;
    }
    return true;
}

// Decodes the frame of a file that was read and fills the image its interpretation calls for.
void ShowFileFrame(DcmFileFormat& fileFormat, int frame, const std::string& fileIdentity,
                   LoadResult& result) {
    std::optional<FractionalRescale> fractional;
    if (!PrepareFrame(fileFormat, frame, result, fractional))
        return;
    DcmDataset& dataset = *fileFormat.getDataset();
    StudyInfo& info = result.info;
    FrameImage frameImage =
        MakeFrameImage(fileFormat, static_cast<Uint32>(frame), {fileIdentity, !fractional});
    CleanupDecoders();
    if (frameImage.decoding.bad())
        return Fail(result, LoadStatus::NotDecoded, DecodeFailure(frameImage.decoding));
    if (frameImage.plainGray) {
        if (!frameImage.plainGray->FillImage(result.image.MakeGray()))
            return Fail(result, LoadStatus::NotShown, {"has no pixel values to show", {}});
        result.status = LoadStatus::LoadedGray;
        info.exactValues = frameImage.plainGray->ValuesBeyondSamples(result.image.MakeGray());
        return;
    }
    if (!dataset.canWriteXfer(EXS_LittleEndianExplicit)) {
        const DcmXfer target(EXS_LittleEndianExplicit);
        return Fail(result, LoadStatus::NotDecoded,
                    {"has image data that cannot be decompressed",
                     "No conversion to " + std::string(target.getXferName())});
    }
    ShowFrame(frameImage, dataset, result);
    if (result.status == LoadStatus::LoadedGray) {
        info.overlays = ReadOverlayPlanes(*frameImage.image);
        info.exactValues =
            fractional ? RescaleFrame(*frameImage.image, *fractional, result.image.MakeGray())
                       : ValuesBeyondSamples(*frameImage.image, result.image.MakeGray());
    }
}

// Reads the file's dataset, up to stopAt where given, and its texts; false where it cannot be
// read (the load has failed).
bool ReadDataset(DcmFileFormat& fileFormat, const SharedFile& file, WindowCache& windows,
                 const DcmTagKey& stopAt, LoadResult& result) {
    const OFCondition condition =
        LoadWindowed(fileFormat, file, DCM_MaxReadLength, &windows, stopAt);
    if (condition.bad()) {
        Fail(result, LoadStatus::NotRead, ReadFailure(condition, HasDicomPrefix(*file)));
        return false;
    }
    ReadStudyInfo(result.info, fileFormat);
    result.status = LoadStatus::NotShown; // read: from here on, until the frame is shown
    // Read before decoding, which may change it.
    result.photometric = Photometric(*fileFormat.getDataset()).c_str();
    ReadPixelEncoding(result.description, fileFormat);
    return true;
}

// Pixel data in more fragments than the toolkit's decoders take is read from the file's header
// and the walk's count of fragments: the toolkit would first make an object of every fragment (a
// million cost it over a second). Data for its decoders is refused with the file's texts; a
// single frame for our codecs gets its fragments joined into one. True where the load has ended
// so; otherwise the file is read whole as any other.
bool ReadManyFragments(const SharedFile& file, const DatasetExtent& extent, WindowCache& windows,
                       int frame, LoadResult& result) {
    if (extent.pixelItems <= kMaxExtraFragments + 1 || extent.deflated)
        return false;
    DcmFileFormat header;
    if (!ReadDataset(header, file, windows, DCM_PixelData, result))
        return true;
    DcmDataset& dataset = *header.getDataset();
    const Uint32 frames = FrameCount(dataset);
    if (DecodedByToolkit(header)) {
        const OFCondition count = CheckFragmentCountForToolkit(extent.pixelItems - 1, frames);
        if (count.good())
            return false;
        std::optional<FractionalRescale> fractional;
        if (PrepareFrame(header, frame, result, fractional))
            Fail(result, LoadStatus::NotDecoded, DecodeFailure(count));
        return true;
    }
    if (frames != 1)
        return false;
    std::unique_ptr<DcmPixelData> joined =
        JoinedFragments(*file, extent.pixelItemsAt, extent.pixelItems, dataset.getOriginalXfer());
    if (!joined || dataset.insert(joined.release(), OFTrue).bad())
        return false;
    ShowFileFrame(header, frame, file->Identity(), result);
    return true;
}

// Reads the file and builds the frame's image: all of the toolkit's work on one file, including
// freeing the dataset, whose recursion through nested sequences follows the file. The parse
// takes the headers the walk read from memory.
void ReadAndShow(const SharedFile& file, const DatasetExtent& extent, WindowCache& windows,
                 int frame, LoadResult& result) {
    RegisterDecoders();
    if (ReadManyFragments(file, extent, windows, frame, result))
        return;
    DcmFileFormat fileFormat;
    if (ReadDataset(fileFormat, file, windows, DCM_UndefinedTagKey, result))
        ShowFileFrame(fileFormat, frame, file->Identity(), result);
}

// The toolkit's work, on the stack the walk's depth calls for. An allocation that fails ends the
// load, not the process: the toolkit's objects are freed as the exception unwinds.
void ReadOnStack(const SharedFile& file, const DatasetExtent& extent, WindowCache& windows,
                 int frame, LoadResult& result) {
    const bool ran = RunWithStack(LoaderStackBytes(extent.nestingDepth), [&] {
        try {
            ReadAndShow(file, extent, windows, frame, result);
        } catch (const std::bad_alloc&) {
            Fail(result, result.Read() ? LoadStatus::NotShown : LoadStatus::NotRead,
                 MemoryFailure());
        }
    });
    if (!ran)
        Fail(result, LoadStatus::NotRead, MemoryFailure());
}

} // namespace

// The toolkit reads, copies and frees sequences recursively, about 1.5 KiB of stack for each
// sequence and item within another. Each level the walk measured gets 16 KiB, and the base (which
// the codecs need too) holds thousands of levels more, should the walk ever count fewer than the
// toolkit parses. The walk refuses more than kMaxSequenceNesting levels, so the stack takes
// at most 12 MiB; it is reserved, not committed: a flat file touches a few pages.
size_t LoaderStackBytes(int nestingDepth) {
    constexpr size_t kBase = size_t{8} << 20;
    constexpr size_t kPerLevel = size_t{16} << 10;
    return kBase +
           static_cast<size_t>(std::clamp(nestingDepth, 0, kMaxSequenceNesting)) * kPerLevel;
}

// The dictionary alone: it takes its own lock, whereas registering the decoders is left to the
// loads, which take turns on the load's worker. The compiled dictionary was filled before main.
void PrepareLoads() {
    if (ToolkitDictionarySource() == DictionarySource::Compiled)
        return;
    try {
        dcmDataDict.isDictionaryLoaded(); // the global dictionary is read on its first use
    } catch (const std::bad_alloc&) {
        // Left to the first load, which reports the failure as its result.
    }
}

LoadResult LoadDicomFrame(const std::wstring& path, int frame, CLoadedImage reuse) {
    LoadResult result;
    result.image = std::move(reuse);
    const std::optional<std::string> fsPath = platform::ToFileSystemPath(path);
    if (!fsPath) {
        Fail(result, LoadStatus::NotRead, {"has a path that cannot be used", "Invalid filename"});
        return result;
    }
    try {
        const platform::ReadOnlyFile::Opened opened = platform::ReadOnlyFile::Open(*fsPath);
        if (!opened.file) {
            Fail(result, LoadStatus::NotRead, OpenFailure(opened));
            return result;
        }
        // The walk does not recurse: it runs here, and measures the stack the parse needs.
        WindowCache windows;
        const DatasetExtent extent = MeasureDatasetExtent(opened.file, &windows);
        if (const DatasetExtent::Verdict verdict = extent.Check(true);
            verdict != DatasetExtent::Verdict::Within) {
            Fail(result, LoadStatus::NotRead, Refusal(verdict));
            return result;
        }
        ReadOnStack(opened.file, extent, windows, frame, result);
    } catch (const std::bad_alloc&) {
        Fail(result, LoadStatus::NotRead, MemoryFailure());
    }
    return result;
}

bool LoadDicomImage(StudyInfo& info, std::wstring path,
                    Zentrel::CGrayImage<unsigned short>& image) {
    LoadResult result = LoadDicomFrame(path);
    if (result.Read())
        info = std::move(result.info);
    if (result.status == LoadStatus::LoadedGray)
        image = std::move(result.image.MakeGray());
    return result.Decoded();
}

std::string ToolkitLines(const LoadResult& result, const std::string& path) {
    if (result.condition.empty())
        return {};
    if (result.status == LoadStatus::NotRead)
        return "Error: " + result.condition + ": reading file: " + path + "\n";
    if (result.status == LoadStatus::NotDecoded)
        return "Error: " + result.condition + ": decompressing file: " + path + "\n";
    return {};
}
