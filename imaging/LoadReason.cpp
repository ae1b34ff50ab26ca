/*
 * Translates the ways a load can stop into pairs of texts, one for the user and one for
 * diagnostics. Each function serves one stage of a load, from opening the file to building the
 * image, and maps that stage's code to fixed wording with a general sentence for the remaining
 * cases. They share no state.
 */
#include "imaging/LoadReason.h"

#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <cctype>
#include <cstring>

namespace {

std::string Lowered(const char* text) {
    std::string lowered = text ? text : "";
    // A capital is lowered only before a small letter, so "Permission denied" fits mid-sentence
    // while "I/O error" keeps its capital. Null gives an empty string.
    if (lowered.size() >= 2 && std::isupper(static_cast<unsigned char>(lowered[0])) &&
        std::islower(static_cast<unsigned char>(lowered[1])))
        lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    return lowered;
}

} // namespace

LoadFailure OpenFailure(const platform::ReadOnlyFile::Opened& opened) {
    using Failure = platform::ReadOnlyFile::Failure;
    // The text is copied at once, because a later strerror call may overwrite its buffer.
    const std::string system = opened.error ? std::strerror(opened.error) : "";
    switch (opened.failure) {
    case Failure::Missing:
        return {"does not exist", system};
    case Failure::NoPermission:
        return {"may not be read (no permission)", system};
    case Failure::NotRegular:
        return {"is not a regular file", "Not a regular file"};
    case Failure::None:
    case Failure::OtherError:
        break;
    }
    return {"cannot be read: " + Lowered(system.c_str()), system};
}

LoadFailure Refusal(DatasetExtent::Verdict verdict) {
    switch (verdict) {
    case DatasetExtent::Verdict::TooDeepOrInflated:
        return {"nests sequences too deeply or inflates too far to be read",
                "Sequences nested too deeply or deflated values too large"};
    case DatasetExtent::Verdict::TooManyObjects:
        return {"holds more elements than its size allows",
                "More elements and items than the file's size allows"};
    case DatasetExtent::Verdict::OddFragment:
        return {"holds image data in fragments of odd length, which cannot be read",
                "Pixel data holds a fragment of odd length before another"};
    case DatasetExtent::Verdict::NotDicom:
    case DatasetExtent::Verdict::Within:
        break;
    }
    return {"is not a DICOM file", "Not a DICOM file: elements repeated or out of order"};
}

LoadFailure ReadFailure(const OFCondition& condition, bool dicomPrefix) {
    // The prefix is tested first, so a file without it is reported as not DICOM even when the
    // toolkit complains of a premature end or of memory.
    if (!dicomPrefix)
        return {"is not a DICOM file", condition.text()};
    if (condition == EC_StreamNotifyClient)
        return {"ends before its image data", condition.text()};
    if (condition == EC_MemoryExhausted)
        return {MemoryFailure().reason, condition.text()};
    return {"is damaged and cannot be read", condition.text()};
}

LoadFailure DecodeFailure(const OFCondition& condition) {
    return {"has image data that cannot be decompressed", condition.text()};
}

LoadFailure ImageFailure(EI_Status status) {
    const char* text = DicomImage::getString(status);
    switch (status) {
    case EIS_MissingAttribute:
        return {"holds no image", text ? text : ""};
    case EIS_MemoryFailure:
        return {"has an image too large to show", text ? text : ""};
    default:
        // An empty condition matters to LoadResult::ImageRefused, which takes only a non-empty one
        // as the toolkit's refusal.
        return {"has an image that cannot be shown", text ? text : ""};
    }
}

LoadFailure MemoryFailure() {
    // The temporary condition lives until its text has been copied into the result.
    return {"needs more memory than is available", OFCondition(EC_MemoryExhausted).text()};
}
