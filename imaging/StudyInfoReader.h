#pragma once

#include "imaging/StudyInfo.h"

#include <dcmtk/ofstd/ofstring.h>

#include <optional>
#include <string>

class DcmFileFormat;
class DcmItem;
class DcmTagKey;

// Longest text kept from one header value; longer values are cut to it.
constexpr size_t kMaxTextLength = 259;

// Fills every field of info from the top level of the file's dataset. Missing attributes give
// empty texts and zero numbers, so nothing of an earlier file survives.
void ReadStudyInfo(StudyInfo& info, DcmFileFormat& fileFormat);

// Each byte of value becomes the code unit of the same value (0xE9 gives U+00E9).
std::wstring ToWideString(const OFString& value);

// A pixel size from the two values of a spacing attribute of item (row spacing, then column
// spacing), both finite and positive, or nothing.
std::optional<PixelSize> ReadPixelSize(DcmItem& item, const DcmTagKey& tag, SpacingBasis basis);
