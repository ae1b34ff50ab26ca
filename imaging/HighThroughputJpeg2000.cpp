/*
 * Recognises the HTJ2K transfer syntaxes by the UID in a file's meta header and hands a frame's
 * fragments to DecodeOneFrame. The name lookup and the yes-or-no test share one fixed table of
 * UIDs. Decoding does not look at the declared UID, so telling whether a file is HTJ2K is left to
 * the caller.
 */
#include "imaging/HighThroughputJpeg2000.h"

#include "imaging/FragmentFrames.h"
#include "imaging/Jpeg2000Frames.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <array>
#include <utility>
#include <vector>

namespace {

constexpr std::array<std::pair<std::string_view, const char*>, 3> kSyntaxes = {{
    {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000 Lossless"},
    {"1.2.840.10008.1.2.4.202", "High-Throughput JPEG 2000 with RPCL Options Lossless"},
    {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000"},
}};

// The fragments as the toolkit read them. It keeps them under the syntax it read the dataset
// in, since it does not know the declared one.
DcmPixelSequence* Fragments(DcmDataset& dataset, DcmPixelData& pixelData) {
    // The sequence still belongs to pixelData: callers must not delete it or keep it longer than
    // pixelData lives.
    DcmPixelSequence* sequence = nullptr;
    if (pixelData.getEncapsulatedRepresentation(dataset.getOriginalXfer(), nullptr, sequence).bad())
        return nullptr;
    return sequence;
}

} // namespace

const char* HighThroughputSyntaxName(std::string_view uid) {
    for (const auto& [known, name] : kSyntaxes)
        if (uid == known)
            return name;
    return nullptr;
}

std::string DeclaredTransferSyntax(DcmFileFormat& file) {
    OFString uid;
    // A missing meta header and a missing UID both give an empty text, which matches no table
    // entry, so such a file does not count as HTJ2K.
    if (!file.getMetaInfo() ||
        file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid).bad())
        return {};
    return uid.c_str();
}

std::string DeclaredTransferSyntaxName(DcmFileFormat& file) {
    const std::string uid = DeclaredTransferSyntax(file);
    if (const char* name = HighThroughputSyntaxName(uid))
        return name;
    if (const char* name = FragmentSyntaxName(uid))
        return name;
    if (uid.empty())
        return DcmXfer(file.getDataset()->getOriginalXfer()).getXferName();
    // Reached only for a UID neither lookup above names; one the toolkit does not know either is
    // shown as it stands.
    const DcmXfer xfer(uid.c_str());
    return xfer.getXfer() == EXS_Unknown ? uid : xfer.getXferName();
}

bool IsHighThroughputJpeg2000(DcmFileFormat& file) {
    return HighThroughputSyntaxName(DeclaredTransferSyntax(file)) != nullptr;
}

OFCondition DecodeHighThroughputFrame(DcmDataset& dataset, DcmPixelData& pixelData, Uint32 frame,
                                      const Jpeg2000Output& out, OFString& colourModel) {
    DcmPixelSequence* sequence = Fragments(dataset, pixelData);
    if (!sequence)
        return Jpeg2000Failure("JPEG 2000 pixel data holds no fragments");
    // Starts at 0 on each call and is dropped afterwards, so no fragment position carries over
    // between frames.
    Uint32 nextFragment = 0;
    return DecodeOneFrame(dataset, *sequence, frame, out, colourModel, nextFragment);
}
