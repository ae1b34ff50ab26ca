#include "imaging/HeaderElements.h"

#include "imaging/DatasetExtent.h"
#include "imaging/DicomLoader.h"
#include "imaging/StudyInfoReader.h"
#include "imaging/TextDecoder.h"
#include "imaging/WindowedFileStream.h"
#include "platform/DeepStackThread.h"
#include "platform/FileSystemPath.h"
#include "platform/ReadOnlyFile.h"

#include <dcmtk/dcmdata/dcbytstr.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <new>

namespace {

// Values above this stay on disk: the header window shows their size or their beginning.
constexpr Uint32 kOnDiskAbove = 4096;

// Texts whose bytes the declared character set governs; PN also switches sets at its
// component and group delimiters.
bool TakesCharacterSet(DcmEVR vr) {
    return vr == EVR_PN || vr == EVR_LO || vr == EVR_SH || vr == EVR_ST || vr == EVR_LT ||
           vr == EVR_UT || vr == EVR_UC;
}

// Values read as numbers, listed one by one.
bool IsNumber(DcmEVR vr) {
    return vr == EVR_US || vr == EVR_SS || vr == EVR_UL || vr == EVR_SL || vr == EVR_FL ||
           vr == EVR_FD || vr == EVR_AT || vr == EVR_UV || vr == EVR_SV;
}

std::wstring Widened(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring SizeText(Uint32 length) {
    if (length == DCM_UndefinedLength)
        return L"(undefined length)";
    return std::to_wstring(length) + L" bytes";
}

// A text's value as far as it is shown (see ShownValue): up to kMaxTextLength characters of
// any character set, read without the rest of a longer value.
OFString TextValue(DcmElement& element) {
    const Uint32 shown = kMaxTextLength * 8;
    if (element.getLength() <= shown) {
        OFString value;
        element.getOFStringArray(value);
        return value;
    }
    std::string prefix(shown, '\0');
    if (element.getPartialValue(prefix.data(), 0, shown).bad())
        return {};
    return OFString(prefix.data(), prefix.size());
}

std::wstring ValueText(DcmElement& element, TextDecoder& decoder) {
    const DcmEVR vr = element.ident();
    if (dynamic_cast<DcmByteString*>(&element)) {
        const OFString value = TextValue(element);
        if (TakesCharacterSet(vr))
            return decoder.Decode(value, vr == EVR_PN ? "\\^=" : "\\");
        return ToWideString(value);
    }
    if (!IsNumber(vr))
        return SizeText(element.getLength());
    std::wstring text;
    const unsigned long count = element.getVM();
    for (unsigned long i = 0; i < std::min(count, kListedValues); ++i) {
        OFString value;
        if (element.getOFString(value, i).bad())
            break;
        text += (i ? L"\\" : L"") + Widened(std::string(value.c_str(), value.length()));
    }
    if (count > kListedValues)
        text += L"\\... (" + std::to_wstring(count) + L" values)";
    return text;
}

std::vector<HeaderElement> ListItem(DcmItem& item, TextDecoder& decoder);

HeaderElement ListElement(DcmElement& element, TextDecoder& decoder) {
    DcmTag tag = element.getTag(); // getTagName looks the name up, so not const
    HeaderElement listed{tag.getGTag(),
                         tag.getETag(),
                         DcmVR(element.getVR()).getValidVRName(),
                         tag.getTagName(),
                         {},
                         {}};
    if (auto* sequence = dynamic_cast<DcmSequenceOfItems*>(&element);
        sequence && element.ident() == EVR_SQ) {
        listed.value = std::to_wstring(sequence->card()) + L" items";
        // Walked in order: the toolkit's getItem(index) walks its list from the start each time.
        DcmObject* object = nullptr;
        while ((object = sequence->nextInContainer(object))) {
            auto* item = dynamic_cast<DcmItem*>(object);
            if (!item)
                continue;
            // An item's texts take its own Specific Character Set where it declares one.
            TextDecoder itemDecoder(*item);
            TextDecoder& used = item->tagExists(DCM_SpecificCharacterSet) ? itemDecoder : decoder;
            listed.children.push_back({0xFFFE,
                                       0xE000,
                                       "",
                                       "Item " + std::to_string(listed.children.size() + 1),
                                       {},
                                       ListItem(*item, used)});
        }
        return listed;
    }
    listed.value = ValueText(element, decoder);
    return listed;
}

std::vector<HeaderElement> ListItem(DcmItem& item, TextDecoder& decoder) {
    std::vector<HeaderElement> elements;
    DcmObject* object = nullptr;
    while ((object = item.nextInContainer(object)))
        if (auto* element = dynamic_cast<DcmElement*>(object))
            elements.push_back(ListElement(*element, decoder));
    return elements;
}

// One file on the worker's stack: opened once, walked, then parsed with large values on disk.
HeaderListing ReadOnStack(const std::wstring& path) {
    HeaderListing listing;
    const std::optional<std::string> fsPath = platform::ToFileSystemPath(path);
    if (!fsPath)
        return {{}, "cannot be named on this system"};
    try {
        const platform::ReadOnlyFile::Opened opened = platform::ReadOnlyFile::Open(*fsPath);
        if (!opened.file)
            return {{}, "cannot be opened"};
        WindowCache windows;
        if (!MeasureDatasetExtent(opened.file, &windows).WithinLimits())
            return {{}, "is built out of proportion to be read"};
        DcmFileFormat fileFormat;
        if (LoadWindowed(fileFormat, opened.file, kOnDiskAbove, &windows).bad())
            return {{}, "is not a DICOM file that can be read"};
        TextDecoder decoder(*fileFormat.getDataset());
        listing.elements = ListItem(*fileFormat.getMetaInfo(), decoder);
        for (HeaderElement& element : ListItem(*fileFormat.getDataset(), decoder))
            listing.elements.push_back(std::move(element));
    } catch (const std::bad_alloc&) {
        return {{}, "needs more memory than is available"};
    }
    return listing;
}

} // namespace

HeaderListing ReadHeaderElements(const std::wstring& path) {
    HeaderListing listing;
    RunWithStack(LoaderStackBytes(kMaxSequenceNesting), [&] { listing = ReadOnStack(path); });
    return listing;
}
