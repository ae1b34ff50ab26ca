#pragma once

#include "imaging/DatasetExtent.h"
#include "platform/ReadOnlyFile.h"

#include <dcmtk/dcmimgle/diutils.h>
#include <dcmtk/ofstd/ofcond.h>

#include <string>

// Why a load stopped, twice: in a user's words, as the rest of a sentence that begins with the
// file's name (LoadResult::reason), and as the toolkit or the system says it (the condition).
struct LoadFailure {
    std::string reason;
    std::string condition;
};

// The path could not be opened as a regular file.
LoadFailure OpenFailure(const platform::ReadOnlyFile::Opened& opened);
// The walk before the reading refused the file.
LoadFailure Refusal(DatasetExtent::Verdict verdict);
// The toolkit could not read the file; dicomPrefix: the file carries the "DICM" prefix after its
// preamble, which a file that is not DICOM at all does not.
LoadFailure ReadFailure(const OFCondition& condition, bool dicomPrefix);
// The pixel data could not be decoded.
LoadFailure DecodeFailure(const OFCondition& condition);
// The toolkit could not build the frame's image.
LoadFailure ImageFailure(EI_Status status);
// An allocation failed.
LoadFailure MemoryFailure();
