#include "imaging/StudyInfoReader.h"

#include "imaging/HighThroughputJpeg2000.h"

#include "platform/TextEncoding.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcspchrs.h>

#include <algorithm>
#include <cstdlib>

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

std::wstring Truncated(std::wstring text) {
    if (text.size() > kMaxTextLength)
        text.resize(kMaxTextLength);
    return text;
}

// Decodes the header texts with the file's declared character set. Without a declared set, or
// when the toolkit cannot convert it, each byte stands for the code unit of the same value.
class TextDecoder {
public:
    explicit TextDecoder(DcmDataset& dataset) {
        OFString declared;
        if (dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, declared, OFFalse).bad())
            return;
        if (!declared.empty() && m_converter.selectCharacterSet(declared).good())
            m_active = true;
    }

    std::wstring Decode(const OFString& value, const OFString& delimiters) {
        if (m_active) {
            OFString utf8;
            if (m_converter.convertString(value, utf8, delimiters).good())
                return Truncated(platform::FromUtf8(std::string(utf8.c_str(), utf8.length())));
        }
        return ToWideString(value);
    }

private:
    DcmSpecificCharacterSet m_converter;
    bool m_active = false;
};

std::wstring ReadText(DcmDataset& dataset, const DcmTagKey& tag, TextDecoder& decoder,
                      const OFString& delimiters = "\\") {
    OFString value;
    dataset.findAndGetOFString(tag, value, 0, OFFalse);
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
    // Person names switch character sets at component and group delimiters as well.
    info.patientName = ReadText(dataset, DCM_PatientName, decoder, "\\^=");
    info.patientId = ReadText(dataset, DCM_PatientID, decoder);
    info.patientBirthDate = ReadText(dataset, DCM_PatientBirthDate, decoder);
    info.patientSex = ReadText(dataset, DCM_PatientSex, decoder);
    info.studyDate = ReadText(dataset, DCM_StudyDate, decoder);
    info.acquisitionTime = ReadText(dataset, DCM_AcquisitionTime, decoder);
    info.seriesDescription = ReadText(dataset, DCM_SeriesDescription, decoder);
    info.transferSyntax = DeclaredTransferSyntaxName(fileFormat);
}
