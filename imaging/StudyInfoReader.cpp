#include "imaging/StudyInfoReader.h"

#include "imaging/HighThroughputJpeg2000.h"
#include "imaging/TextDecoder.h"
#include "platform/Iso2022Japanese.h"
#include "platform/TextEncoding.h"

#include <dcmtk/dcmdata/dcbytstr.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcspchrs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// The low 16 bits of the leading decimal number of text, read like atoi: leading blanks, an
// optional sign, digits up to the first other character; 0 when there are none.
int16_t ReadWindowValue(DcmDataset& dataset, const DcmTagKey& tag) {
    OFString text;
    dataset.findAndGetOFString(tag, text, 0, OFFalse);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value) & 0xFFFF));
}

double ReadPixelSpacing(DcmDataset& dataset) {
    Float64 spacing = 0.0;
    if (dataset.findAndGetFloat64(DCM_PixelSpacing, spacing, 0, OFFalse).bad())
        spacing = 0.0;
    return spacing;
}

// The mean of Frame Time Vector's times between frames, in milliseconds: its first value is that
// of the first frame (0), the others each frame's time after the one before; 0 where a value
// is missing, negative or not a number.
double MeanFrameTime(DcmDataset& dataset) {
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_FrameTimeVector, element, OFFalse).bad() || !element)
        return 0.0;
    const unsigned long count = element->getVM();
    const unsigned long first = count > 1 ? 1 : 0;
    double total = 0.0;
    for (unsigned long i = first; i < count; ++i) {
        Float64 time = 0.0;
        if (element->getFloat64(time, i).bad() || !std::isfinite(time) || time < 0)
            return 0.0;
        total += time;
    }
    return count > first ? total / double(count - first) : 0.0;
}

// The first of the file's frame rates that is a positive finite number, in frames per second;
// Frame Time is the time between frames in milliseconds. A Frame Time Vector (each frame's own
// time) plays at its mean rate.
double ReadFrameRate(DcmDataset& dataset) {
    const double meanTime = MeanFrameTime(dataset);
    const struct {
        DcmTagKey tag;
        bool milliseconds;
    } sources[] = {{DCM_FrameTime, true},
                   {DCM_FrameTimeVector, true},
                   {DCM_CineRate, false},
                   {DCM_RecommendedDisplayFrameRate, false}};
    for (const auto& source : sources) {
        // Frame Time is a decimal string, the two rates integer strings.
        Float64 value = 0.0;
        Sint32 whole = 0;
        if (source.tag == DCM_FrameTimeVector)
            value = meanTime;
        else if (dataset.findAndGetFloat64(source.tag, value, 0, OFFalse).bad())
            value = dataset.findAndGetSint32(source.tag, whole, 0, OFFalse).good() ? whole : 0;
        if (!std::isfinite(value) || value <= 0)
            continue;
        const double rate = source.milliseconds ? 1000.0 / value : value;
        if (std::isfinite(rate))
            return rate;
    }
    return 0.0;
}

} // namespace

std::optional<PixelSize> ReadPixelSize(DcmItem& item, const DcmTagKey& tag, SpacingBasis basis) {
    std::array<Float64, 2> spacing{};
    for (unsigned long i = 0; i < spacing.size(); ++i)
        if (item.findAndGetFloat64(tag, spacing[i], i, OFFalse).bad() ||
            !std::isfinite(spacing[i]) || spacing[i] <= 0)
            return std::nullopt;
    return PixelSize{spacing[0], spacing[1], basis};
}

namespace {

std::optional<std::array<double, 6>> ReadImageOrientation(DcmDataset& dataset) {
    std::array<double, 6> cosines{};
    for (unsigned long i = 0; i < cosines.size(); ++i) {
        Float64 value = 0.0;
        if (dataset.findAndGetFloat64(DCM_ImageOrientationPatient, value, i, OFFalse).bad() ||
            !std::isfinite(value))
            return std::nullopt;
        cosines[i] = value;
    }
    return cosines;
}

// No character set takes more than 8 bytes a character, escape sequences included, so the first
// kShownBytes bytes of a value hold all of its text that is shown.
constexpr Uint32 kShownBytes = kMaxTextLength * 8;

// Whether the element's bytes are its text: a text VR, or UN, which is how a text too long for
// its VR's 16-bit length is written in explicit VR (the toolkit writes it so).
bool HoldsText(DcmElement& element) {
    return dynamic_cast<DcmByteString*>(&element) || element.ident() == EVR_UN;
}

// The first value of a text element as far as it can be shown: the toolkit's value where the
// element is no longer than kShownBytes or holds something else; of a longer text its first
// kShownBytes bytes up to the
// first backslash, read without the rest, which stays on disk as pixel data does (a value of
// hundreds of megabytes was read, copied and decoded whole to show 259 characters). cut tells
// whether the value was cut short.
OFString ShownValue(DcmDataset& dataset, const DcmTagKey& tag, bool& cut) {
    OFString value;
    DcmElement* element = nullptr;
    cut = dataset.findAndGetElement(tag, element, OFFalse).good() && HoldsText(*element) &&
          element->getLength() > kShownBytes;
    if (!cut) {
        dataset.findAndGetOFString(tag, value, 0, OFFalse);
        return value;
    }
    std::string prefix(kShownBytes, '\0');
    if (element->getPartialValue(prefix.data(), 0, kShownBytes).bad())
        return value;
    prefix.resize(std::min(prefix.size(), prefix.find('\\')));
    return OFString(prefix.data(), prefix.size());
}

std::wstring ReadText(DcmDataset& dataset, const DcmTagKey& tag, TextDecoder& decoder,
                      const OFString& delimiters = "\\") {
    bool cut = false;
    const OFString value = ShownValue(dataset, tag, cut);
    // A value cut short may end within a character or an escape sequence, which a decoder
    // refuses: up to 7 bytes fewer are tried, which leave the shown characters whole.
    for (size_t fewer = 0; cut && fewer < 8 && fewer < value.length(); ++fewer)
        if (std::optional<std::wstring> text =
                decoder.TryDecode(value.substr(0, value.length() - fewer), delimiters))
            return *text;
    return decoder.Decode(value, delimiters);
}

} // namespace

std::wstring ToWideString(const OFString& value) {
    std::wstring wide;
    const size_t length = std::min<size_t>(value.length(), kMaxTextLength);
    wide.reserve(length);
    for (size_t i = 0; i < length; ++i)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(value[i]));
    return wide;
}

void ReadStudyInfo(StudyInfo& info, DcmFileFormat& fileFormat) {
    DcmDataset& dataset = *fileFormat.getDataset();
    TextDecoder decoder(dataset);
    info.windowCenter = ReadWindowValue(dataset, DCM_WindowCenter);
    info.windowWidth = ReadWindowValue(dataset, DCM_WindowWidth);
    info.pixelSpacing = ReadPixelSpacing(dataset);
    info.pixelSize =
        ReadPixelSize(dataset, DCM_PixelSpacing, SpacingBasis::PixelSpacing)
            .value_or(ReadPixelSize(dataset, DCM_ImagerPixelSpacing, SpacingBasis::Detector)
                          .value_or(PixelSize{}));
    // Person names switch character sets at component and group delimiters as well.
    info.patientName = ReadText(dataset, DCM_PatientName, decoder, "\\^=");
    info.patientId = ReadText(dataset, DCM_PatientID, decoder);
    info.patientBirthDate = ReadText(dataset, DCM_PatientBirthDate, decoder);
    info.patientSex = ReadText(dataset, DCM_PatientSex, decoder);
    info.studyDate = ReadText(dataset, DCM_StudyDate, decoder);
    info.acquisitionTime = ReadText(dataset, DCM_AcquisitionTime, decoder);
    info.seriesDescription = ReadText(dataset, DCM_SeriesDescription, decoder);
    info.imageOrientation = ReadImageOrientation(dataset);
    OFString row;
    OFString column;
    const bool bothDirections =
        dataset.findAndGetOFString(DCM_PatientOrientation, row, 0, OFFalse).good() &&
        dataset.findAndGetOFString(DCM_PatientOrientation, column, 1, OFFalse).good();
    info.rowDirection = bothDirections ? ToWideString(row) : std::wstring();
    info.columnDirection = bothDirections ? ToWideString(column) : std::wstring();
    info.transferSyntax = DeclaredTransferSyntaxName(fileFormat);
    info.frameRate = ReadFrameRate(dataset);
}
