#include "imaging/FrameImage.h"

#include "imaging/FragmentFrames.h"
#include "imaging/HighThroughputJpeg2000.h"
#include "imaging/PixelFragments.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfcache.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

DcmPixelData* FindPixelData(DcmDataset& dataset) {
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element, OFFalse).bad() || !element ||
        element->ident() != EVR_PixelData)
        return nullptr;
    return static_cast<DcmPixelData*>(element);
}

// Uncompressed pixel data has a defined length; compressed data, and the fragments of a syntax
// the toolkit does not know, are a sequence of undefined length.
bool IsUncompressed(DcmPixelData& pixelData) {
    return pixelData.getLengthField() != DCM_UndefinedLength;
}

// A frame's size in bits and its samples' Bits Allocated, by the image attributes the toolkit
// reads it with (asked quietly: a file without them is left to the toolkit's own report).
struct FrameLayout {
    uint64_t bits = 0;
    Uint16 bitsAllocated = 0;
};

std::optional<FrameLayout> ReadFrameLayout(DcmDataset& dataset) {
    Uint16 rows = 0, columns = 0, samplesPerPixel = 0, bitsAllocated = 0;
    if (dataset.findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset.findAndGetUint16(DCM_Columns, columns).bad() ||
        dataset.findAndGetUint16(DCM_SamplesPerPixel, samplesPerPixel).bad() ||
        dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad())
        return std::nullopt;
    return FrameLayout{uint64_t{rows} * columns * samplesPerPixel * bitsAllocated, bitsAllocated};
}

// Whether uncompressed pixel data holds all of the frame.
bool HoldsFrame(const FrameLayout& layout, DcmPixelData& pixelData, Uint32 frame) {
    return uint64_t{pixelData.getLengthField()} >= ((uint64_t{frame} + 1) * layout.bits + 7) / 8;
}

// Whether the toolkit's reading of one frame's bytes gives the pixels its whole reading gives:
// for samples of 8, 16 or 32 bits whose frame is whole words of an OW value. 8-bit samples in
// OW, an odd number of them per frame, ended in a sample of uninitialised memory, and 24-bit
// samples in OW did too.
bool PartialReadingIsRight(const FrameLayout& layout, DcmPixelData& pixelData) {
    const Uint16 bits = layout.bitsAllocated;
    const bool wholeWords = pixelData.getVR() != EVR_OW || layout.bits % 16 == 0;
    return (bits == 8 || bits == 16 || bits == 32) && wholeWords;
}

// A plain monochrome frame of uncompressed little-endian pixel data is read from the file straight
// into a PlainGrayFrame, as our decoders' frames are: the toolkit's image would copy its bytes
// into its input buffer and again into its modality values before the loader's copy, which made
// a 512 x 512 CT's load cost a quarter more than the toolkit's own path. False, with the frame
// left to the toolkit's image, where the frame is not plain or its bytes cannot be read.
bool ReadPlainFrame(DcmDataset& dataset, DcmPixelData& pixelData, E_TransferSyntax xfer,
                    Uint32 frame, std::optional<PlainGrayFrame>& plainGray) {
    if (DcmXfer(xfer).getByteOrder() != EBO_LittleEndian || gLocalByteOrder != EBO_LittleEndian)
        return false;
    plainGray = PlainGrayFrame::For(dataset);
    if (!plainGray)
        return false;
    const std::span<Uint8> bytes = plainGray->OwnBytes();
    DcmFileCache cache;
    if (pixelData
            .getPartialValue(bytes.data(), static_cast<Uint32>(frame * bytes.size()),
                             static_cast<Uint32>(bytes.size()), &cache)
            .good())
        return true;
    plainGray.reset();
    return false;
}

// The toolkit pads pixel data cut short within a frame, but reads a last sample cut in two past
// the end of its buffer (found by the fuzzer with 32-bit samples): such data is made to end at
// its last whole sample before the toolkit reads it. Only the dataset in memory changes, and the
// value is shorter than a frame.
OFCondition EndAtWholeSample(DcmDataset& dataset, DcmPixelData& pixelData) {
    Uint16 bitsAllocated = 0;
    dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    if (bitsAllocated <= 8 || bitsAllocated % 8 != 0)
        return EC_Normal;
    const Uint32 sampleBytes = bitsAllocated / 8u;
    const Uint32 length = pixelData.getLength();
    if (length % sampleBytes == 0)
        return EC_Normal;
    Uint8* data = nullptr;
    const OFCondition read = pixelData.getUint8Array(data);
    if (read.bad() || !data)
        return read;
    const std::vector<Uint8> whole(data, data + (length - length % sampleBytes));
    return pixelData.putUint8Array(whole.data(), static_cast<unsigned long>(whole.size()));
}

// A single frame is the whole pixel data: the codec decodes it all at once, which also joins a
// frame split over several fragments. Only the decoded data is kept.
OFCondition DecodeWhole(DcmDataset& dataset, DcmPixelData& compressed) {
    DcmStack stack;
    stack.push(&dataset);
    stack.push(&compressed);
    const OFCondition result =
        compressed.chooseRepresentation(EXS_LittleEndianExplicit, nullptr, stack);
    if (result.good())
        compressed.removeAllButCurrentRepresentations();
    return result;
}

// Decodes one frame through decode(data, size, colourModel) into a new element, which replaces
// the compressed pixel data.
template <typename Decode>
OFCondition DecodeIntoElement(DcmDataset& dataset, DcmPixelData& compressed, Decode decode) {
    // Decoders give whole bytes per sample; the decoder checks the layout against its data.
    Uint16 rows = 0, columns = 0, samplesPerPixel = 1, bitsAllocated = 0;
    dataset.findAndGetUint16(DCM_Rows, rows);
    dataset.findAndGetUint16(DCM_Columns, columns);
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samplesPerPixel);
    dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    uint64_t frameBytes = uint64_t{rows} * columns * samplesPerPixel * ((bitsAllocated + 7u) / 8u);
    // The toolkit asks for room for its own count of the frame's bytes, padded to even.
    Uint32 toolkitBytes = 0;
    if (compressed.getUncompressedFrameSize(&dataset, toolkitBytes).good())
        frameBytes = std::max<uint64_t>(frameBytes, toolkitBytes + (toolkitBytes & 1u));
    if (frameBytes == 0 || frameBytes >= DCM_UndefinedLength)
        return EC_IllegalCall;
    DecodedFrame decoded(static_cast<Uint32>(frameBytes), bitsAllocated);
    if (!decoded.Data())
        return EC_MemoryExhausted;
    OFString colourModel;
    const OFCondition result = decode(decoded.Data(), decoded.Size(), colourModel);
    return result.good() ? decoded.PutInto(dataset, colourModel) : result;
}

// Of several frames, the codec of the file's syntax decodes the one frame.
OFCondition DecodeOneOfFrames(DcmDataset& dataset, DcmPixelData& compressed, Uint32 frame) {
    return DecodeIntoElement(
        dataset, compressed, [&](Uint8* data, Uint32 size, OFString& colourModel) {
            Uint32 startFragment = 0;
            return compressed.getUncompressedFrame(&dataset, frame, startFragment, data, size,
                                                   colourModel, nullptr);
        });
}

// The toolkit has no codec for HTJ2K: our decoder takes the frame from its fragments, into a
// plain gray frame where there is one, otherwise into a decoded frame element.
OFCondition DecodeHighThroughput(DcmDataset& dataset, DcmPixelData& compressed, Uint32 frame,
                                 std::optional<PlainGrayFrame>& plainGray) {
    plainGray = PlainGrayFrame::For(dataset);
    if (plainGray) {
        OFString colourModel;
        return DecodeHighThroughputFrame(dataset, compressed, frame,
                                         {.bytes = {}, .component = &plainGray->Samples()},
                                         colourModel);
    }
    return DecodeIntoElement(dataset, compressed,
                             [&](Uint8* data, Uint32 size, OFString& colourModel) {
                                 return DecodeHighThroughputFrame(dataset, compressed, frame,
                                                                  {{data, size}}, colourModel);
                             });
}

// Frames whose fragments hold their own bytes (deflated, as they are, or as JPEG XL) are read into
// the frame's bytes exactly as uncompressed pixel data holds a frame, so a 1-bit frame stays packed
// for the toolkit, which unpacks it.
OFCondition ReadOwnBytes(DcmDataset& dataset, DcmPixelData& compressed, FragmentSyntax syntax,
                         Uint32 frame, const FrameSource& source,
                         std::optional<PlainGrayFrame>& plainGray) {
    const FrameToRead which{frame, FrameCount(dataset), source.fileIdentity};
    if (source.plainGrayAllowed)
        plainGray = PlainGrayFrame::For(dataset);
    if (plainGray) {
        OFString colourModel;
        return ReadFragmentFrame(dataset, compressed, syntax, which, plainGray->OwnBytes(),
                                 colourModel);
    }
    const std::optional<FrameLayout> layout = ReadFrameLayout(dataset);
    const uint64_t bytes = layout ? (layout->bits + 7) / 8 : 0;
    if (bytes == 0 || bytes >= DCM_UndefinedLength)
        return EC_IllegalCall;
    // Samples above 8 bits come as the file's little-endian bytes, which the host's order
    // matches on the machines the program is built for.
    DecodedFrame decoded(static_cast<Uint32>(bytes), layout->bitsAllocated);
    if (!decoded.Data())
        return EC_MemoryExhausted;
    OFString colourModel;
    const OFCondition result = ReadFragmentFrame(dataset, compressed, syntax, which,
                                                 {decoded.Data(), decoded.Size()}, colourModel);
    return result.good() ? decoded.PutInto(dataset, colourModel) : result;
}

// Decodes the frame of compressed pixel data: HTJ2K with our decoder, every other syntax with
// its codec, the toolkit's own decoders only on fragments they can take.
OFCondition DecodeFrame(DcmFileFormat& file, DcmPixelData& compressed, Uint32 frame,
                        const FrameSource& source, std::optional<PlainGrayFrame>& plainGray) {
    DcmDataset& dataset = *file.getDataset();
    if (IsHighThroughputJpeg2000(file))
        return DecodeHighThroughput(dataset, compressed, frame, plainGray);
    if (const FragmentSyntax own = FragmentSyntaxOf(file); own != FragmentSyntax::None)
        return ReadOwnBytes(dataset, compressed, own, frame, source, plainGray);
    const Uint32 frames = FrameCount(dataset);
    if (DecodedByToolkit(file)) {
        const OFCondition fragments = CheckFragmentsForToolkit(dataset, compressed, frames);
        if (fragments.bad())
            return fragments;
    }
    return frames == 1 ? DecodeWhole(dataset, compressed)
                       : DecodeOneOfFrames(dataset, compressed, frame);
}

} // namespace

bool DecodedByToolkit(DcmFileFormat& file) {
    const E_TransferSyntax xfer = file.getDataset()->getOriginalXfer();
    const bool jpeg2000 = xfer == EXS_JPEG2000LosslessOnly || xfer == EXS_JPEG2000;
    return !jpeg2000 && !IsHighThroughputJpeg2000(file) &&
           FragmentSyntaxOf(file) == FragmentSyntax::None;
}

Uint32 FrameCount(DcmDataset& dataset) {
    Sint32 frames = 1;
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad())
        return 1;
    return static_cast<Uint32>(std::max<Sint32>(frames, 1));
}

DecodedFrame::DecodedFrame(Uint32 bytes, Uint16 bitsAllocated)
    : m_element(std::make_unique<DcmPixelData>(DCM_PixelData)), m_size(bytes) {
    // Samples above 8 bits are words, which the toolkit keeps in the host's byte order.
    if (bitsAllocated > 8) {
        m_element->setVR(EVR_OW);
        Uint16* words = nullptr;
        if (m_element->createUint16Array((bytes + 1) / 2, words).good())
            m_data = reinterpret_cast<Uint8*>(words);
    } else {
        m_element->setVR(EVR_OB);
        m_element->createUint8Array(bytes, m_data);
    }
}

OFCondition DecodedFrame::PutInto(DcmDataset& dataset, const OFString& colourModel) {
    OFCondition result = dataset.insert(m_element.release(), OFTrue);
    if (result.good())
        result = dataset.putAndInsertString(DCM_NumberOfFrames, "1");
    if (result.good() && !colourModel.empty())
        result = dataset.putAndInsertOFStringArray(DCM_PhotometricInterpretation, colourModel);
    return result;
}

FrameImage MakeFrameImage(DcmFileFormat& file, Uint32 frame, const FrameSource& source) {
    DcmDataset& dataset = *file.getDataset();
    DcmPixelData* pixelData = FindPixelData(dataset);
    FrameImage result;
    // Where the image is built from: decoded data holds the one frame in explicit little endian.
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
    unsigned long flags = 0;
    unsigned long first = 0;
    if (pixelData && !IsUncompressed(*pixelData)) {
        result.decoding = DecodeFrame(file, *pixelData, frame, source, result.plainGray);
        if (result.decoding.bad() || result.plainGray)
            return result;
    } else {
        // Uncompressed pixel data that holds the frame: the toolkit reads the frame's bytes
        // alone where that reads right, and reads the whole data otherwise. Pixel data cut short
        // within the frame (or absent) is left to the toolkit's whole reading, which pads it.
        xfer = dataset.getOriginalXfer();
        const std::optional<FrameLayout> layout = ReadFrameLayout(dataset);
        const bool holdsFrame = pixelData && layout && HoldsFrame(*layout, *pixelData, frame);
        if (pixelData && !holdsFrame)
            result.decoding = EndAtWholeSample(dataset, *pixelData);
        if (result.decoding.bad())
            return result;
        const bool alone = holdsFrame && PartialReadingIsRight(*layout, *pixelData);
        if (alone && source.plainGrayAllowed &&
            ReadPlainFrame(dataset, *pixelData, xfer, frame, result.plainGray))
            return result;
        flags = alone ? CIF_UsePartialAccessToPixelData : 0;
        first = frame;
    }
    result.colour = PrepareColourData(dataset);
    if (result.colour.valid)
        result.image =
            std::make_unique<DicomImage>(&file, xfer, flags | result.colour.flags, first, 1UL);
    return result;
}
