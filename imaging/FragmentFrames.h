#pragma once

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <span>
#include <string_view>
#include <vector>

// Syntaxes whose fragments hold each frame's own uncompressed bytes, as they are or deflated.
// The toolkit does not know them; it reads their datasets as explicit VR little endian with the
// fragments left as they are, and our reader takes the frame from them.
// - Deflated Image Frame Compression: each frame deflated (RFC 1951, no header).
// - Encapsulated Uncompressed Explicit VR Little Endian: each frame as it is.
// - JPEG XL (lossless, JPEG recompression, lossy): each frame a codestream (JpegXlFrame).
// - Video (MPEG-2, H.264/AVC, HEVC/H.265): all fragments together hold one elementary stream of
//   every frame (VideoFrame).
enum class FragmentSyntax {
    None,
    DeflatedFrames,
    EncapsulatedUncompressed,
    JpegXl,
    Mpeg2Video,
    AvcVideo,
    HevcVideo
};

FragmentSyntax FragmentSyntaxOf(DcmFileFormat& file);

// The syntax's name for a transfer syntax UID of ours, or null.
const char* FragmentSyntaxName(std::string_view uid);

// The bytes of each fragment that holds frame (0-based) of frames, as the file holds them: found
// by the offset table where there is one, else as the frame-th of one fragment per frame; a
// single frame may span all fragments. Shared by the codecs that take frames from fragments.
using FrameBytes = std::vector<std::span<const Uint8>>;
OFCondition ReadFrameFragments(DcmDataset& dataset, DcmPixelData& pixelData, Uint32 frame,
                               Uint32 frames, FrameBytes& fragments);

// The frame to read (0-based) of the frames the file holds, and the file's identity
// (platform::ReadOnlyFile::Identity; empty when unknown), by which a video's kept decoder knows
// its stream again without reading it.
struct FrameToRead {
    Uint32 frame = 0;
    Uint32 frames = 1;
    std::string_view fileIdentity;
};

// Reads the frame into out, which must come out exactly full (an encapsulated frame may carry
// one pad byte): a frame of fewer or more bytes, or a damaged stream, is refused with a condition
// that says why. colourModel receives the decoded samples' colour model where it differs from
// the file's.
OFCondition ReadFragmentFrame(DcmDataset& dataset, DcmPixelData& pixelData, FragmentSyntax syntax,
                              const FrameToRead& which, std::span<Uint8> out,
                              OFString& colourModel);
