#pragma once

#include "imaging/ColourFrame.h"
#include "imaging/PlainGrayFrame.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <memory>
#include <optional>
#include <string>

// The toolkit's image of one frame, or the reason the frame's pixels could not be obtained.
struct FrameImage {
    std::unique_ptr<DicomImage> image; // null when decoding failed
    OFCondition decoding = EC_Normal;  // the codec's condition when the frame could not be decoded
    ColourPreparation colour;          // how the colour module was readied for the frame
    // A frame decoded without the toolkit's image (then image is null).
    std::optional<PlainGrayFrame> plainGray;
};

// The frames a read dataset holds, as the toolkit counts them: Number of Frames, or 1 where it is
// absent or below 1.
Uint32 FrameCount(DcmDataset& dataset);

// Whether the toolkit's own decoders (JPEG, JPEG-LS, RLE) decode the file's compressed pixel
// data; our codecs decode JPEG 2000, HTJ2K and the syntaxes of FragmentSyntax.
bool DecodedByToolkit(DcmFileFormat& file);

// Obtains the pixels of one frame (0-based, below FrameCount) of a file read with its large
// values left on disk, and builds the toolkit's image of that frame alone:
// - uncompressed pixel data: the toolkit reads that frame's bytes from the file (partial access);
// - compressed pixel data: the codec of the file's syntax decodes that frame alone, straight into
//   an uncompressed pixel data element that replaces the compressed one in the dataset (which
//   then holds that one frame), and the image is built on it.
// Before the image is built, the decoded dataset is readied for the colour module
// (PrepareColourData); an image whose colour description is broken is not built.
// This is the one step that turns a frame into a toolkit image: a colour path takes the image it
// builds, and a decoder of our own for a syntax the toolkit does not know plugs in beside the
// codec call (it fills a DecodedFrame). A monochrome frame whose modality transform is plain
// (PlainGrayFrame) goes into a PlainGrayFrame instead, and no toolkit image is built: an HTJ2K
// frame, a frame of our own decoders, and an uncompressed little-endian frame read alone.
// What the loader knows of the frame's file beyond its dataset.
struct FrameSource {
    // platform::ReadOnlyFile::Identity, by which a video's kept decoder knows its stream again
    // without reading it; empty when unknown.
    std::string fileIdentity;
    // Whether a frame of our own decoders may skip the toolkit's image (PlainGrayFrame): not
    // where the loader took a fractional rescale out of the dataset, which the toolkit's image
    // must then hold the stored values for.
    bool plainGrayAllowed = true;
};
FrameImage MakeFrameImage(DcmFileFormat& file, Uint32 frame, const FrameSource& source = {});

// An uncompressed pixel data element for one decoded frame: a decoder writes the frame's samples
// into Data() in the host's byte order, and PutInto puts the element in place of the dataset's
// compressed pixel data, with Number of Frames 1 and the decoded colour model.
class DecodedFrame {
public:
    DecodedFrame(Uint32 bytes, Uint16 bitsAllocated);
    Uint8* Data() const { return m_data; }
    Uint32 Size() const { return m_size; }
    OFCondition PutInto(DcmDataset& dataset, const OFString& colourModel);

private:
    std::unique_ptr<DcmPixelData> m_element;
    Uint8* m_data = nullptr;
    Uint32 m_size = 0;
};
