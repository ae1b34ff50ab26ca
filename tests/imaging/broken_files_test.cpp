// Broken, truncated and hostile files: each ends in the report the loader gives for it, the
// previous image stays whenever no new one is loaded, and the real tavimo-render gets through it
// with a peak memory below 2 GiB.
#include "imaging/DatasetExtent.h"
#include "imaging/DicomLoader.h"
#include "imaging/StudyInfoReader.h"
#include "platform/DeepStackThread.h"
#include "tests/support/BrokenFiles.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/Htj2kFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using fixtures::ImageSpec;
using fixtures::Report;

namespace {

constexpr long kMemoryBoundKilobytes = 2L * 1024 * 1024;
// The meta header follows the 128-byte preamble and the "DICM" prefix.
constexpr size_t kMetaStart = 132;
const std::string kPixelDataTag("\xE0\x7F\x10\x00", 4);
const std::string kPatientNameTag("\x10\x00\x10\x00PN", 6);

uint32_t ReadUint32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + size_t(b)));
    return value;
}

void PutLittleEndian(std::string& bytes, size_t at, uint32_t value, int size) {
    for (int b = 0; b < size; ++b)
        bytes.at(at + size_t(b)) = static_cast<char>((value >> (8 * b)) & 0xFF);
}

// Where the dataset begins: after the meta header's group length element and the group.
size_t DatasetStart(const std::string& bytes) {
    return kMetaStart + 12 + ReadUint32(bytes, kMetaStart + 8);
}

size_t Find(const std::string& bytes, const std::string& pattern) {
    const size_t at = bytes.find(pattern);
    if (at == std::string::npos)
        throw std::runtime_error("fixture lacks the element to edit");
    return at;
}

// Explicit little endian: tag, VR, two reserved bytes, a 4-byte length, then the value.
size_t PixelValueStart(const std::string& bytes) {
    return Find(bytes, kPixelDataTag) + 12;
}

std::string Saved(DcmFileFormat& file, E_TransferSyntax xfer = EXS_LittleEndianExplicit,
                  E_EncodingType encoding = EET_ExplicitLength) {
    fixtures::TempDir dir;
    const auto path = dir / "file.dcm";
    if (file.saveFile(path.c_str(), xfer, encoding).bad())
        throw std::runtime_error("cannot write fixture");
    return fixtures::ReadBytes(path);
}

std::string Written(const ImageSpec& spec, E_TransferSyntax xfer = EXS_LittleEndianExplicit) {
    fixtures::TempDir dir;
    fixtures::WriteFile(spec, dir / "file.dcm", xfer);
    return fixtures::ReadBytes(dir / "file.dcm");
}

// A 16 x 16 CT slice, 12 bits stored, with a patient name to tell its texts from the previous.
ImageSpec Valid() {
    ImageSpec spec = fixtures::Ct12Bit(16, 16, {});
    spec.values = fixtures::Ramp(spec, 9);
    spec.attributes.push_back({DCM_PatientName, "New^Name"});
    return spec;
}

std::string ValidBytes() {
    return Written(Valid());
}

ImageSpec WithSize(int rows, int columns) {
    ImageSpec spec = Valid();
    spec.rows = rows;
    spec.columns = columns;
    return spec;
}

ImageSpec WithBits(int allocated, int stored) {
    ImageSpec spec = Valid();
    spec.bitsAllocated = allocated;
    spec.bitsStored = stored;
    return spec;
}

// spec's attributes with pixelBytes bytes of pixel data, however many the image needs, as bytes
// (OB) or as words (OW).
std::string WithPixelBytes(ImageSpec spec, size_t pixelBytes, DcmEVR vr = EVR_OB) {
    spec.values.clear();
    auto file = fixtures::MakeFile(spec);
    DcmDataset& dataset = *file->getDataset();
    if (vr == EVR_OW) {
        const std::vector<Uint16> words(pixelBytes / 2, 0x5A5A);
        dataset.putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
    } else {
        const std::vector<Uint8> bytes(pixelBytes, 0x5A);
        dataset.putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
    }
    return Saved(*file);
}

std::string Truncated(size_t length) {
    return ValidBytes().substr(0, length);
}

std::string WithElementLength(const std::string& tag, size_t lengthOffset, uint32_t length,
                              int size) {
    std::string bytes = ValidBytes();
    PutLittleEndian(bytes, Find(bytes, tag) + lengthOffset, length, size);
    return bytes;
}

// The valid file with a sequence of undefined length holding one empty item, also of undefined
// length, and where those bytes are.
struct SequenceFile {
    std::string bytes;
    size_t at = 0;
    static inline const std::string kOpen{
        "\x08\x00\x40\x11SQ\0\0\xFF\xFF\xFF\xFF\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF", 20};
    static inline const std::string kClose{"\xFE\xFF\x0D\xE0\0\0\0\0\xFE\xFF\xDD\xE0\0\0\0\0", 16};
};

SequenceFile WithEmptySequence() {
    auto file = fixtures::MakeFile(Valid());
    DcmItem* item = nullptr;
    file->getDataset()->findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2);
    SequenceFile sequence{Saved(*file, EXS_LittleEndianExplicit, EET_UndefinedLength)};
    sequence.at = Find(sequence.bytes, SequenceFile::kOpen + SequenceFile::kClose);
    return sequence;
}

std::string NestedSequences(int depth) {
    SequenceFile file = WithEmptySequence();
    std::string nested;
    for (int level = 0; level < depth; ++level)
        nested += SequenceFile::kOpen;
    for (int level = 0; level < depth; ++level)
        nested += SequenceFile::kClose;
    return file.bytes.replace(file.at, SequenceFile::kOpen.size() + SequenceFile::kClose.size(),
                              nested);
}

// The sequence and its item are opened and never closed: the rest of the file falls into them.
std::string SequenceWithoutDelimiters() {
    SequenceFile file = WithEmptySequence();
    return file.bytes.erase(file.at + SequenceFile::kOpen.size(), SequenceFile::kClose.size());
}

// Compressed pixel data whose fragment sequence lacks its closing delimiter.
std::string FragmentsWithoutDelimiter() {
    std::string bytes = Written(Valid(), EXS_JPEGProcess14SV1);
    const std::string delimiter("\xFE\xFF\xDD\xE0\0\0\0\0", 8);
    if (!bytes.ends_with(delimiter))
        throw std::runtime_error("fixture does not end with the sequence delimiter");
    bytes.resize(bytes.size() - delimiter.size());
    return bytes;
}

// A Modality LUT whose descriptor promises 4096 entries of 40 bits over data of two entries.
std::string ModalityLutWithBadDescriptor() {
    ImageSpec spec = Valid();
    spec.rescaleSlope.clear();
    spec.rescaleIntercept.clear();
    auto file = fixtures::MakeFile(spec);
    DcmItem* item = nullptr;
    file->getDataset()->findOrCreateSequenceItem(DCM_ModalityLUTSequence, item, -2);
    const Uint16 descriptor[] = {4096, 0, 40};
    const Uint16 data[] = {1, 2};
    item->putAndInsertUint16Array(DCM_LUTDescriptor, descriptor, 3);
    item->putAndInsertString(DCM_ModalityLUTType, "HU");
    item->putAndInsertUint16Array(DCM_LUTData, data, 2);
    return Saved(*file);
}

// Raw deflate, as the deflated syntax stores the dataset after the meta information.
std::string Deflated(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A deflated file whose pixel data declares 3.3 GiB: the toolkit cannot check that length
// against the file and would allocate it before inflating (found by the fuzzer).
std::string DeflatedValueBeyondMemory() {
    const std::string plain = WithElementLength(kPixelDataTag, 8, 0xD5000000, 4);
    const std::string deflated = Written(Valid(), EXS_DeflatedLittleEndianExplicit);
    return deflated.substr(0, DatasetStart(deflated)) + Deflated(plain.substr(DatasetStart(plain)));
}

std::string LittleEndian(uint32_t value, int size) {
    std::string bytes(size_t(size), '\0');
    PutLittleEndian(bytes, 0, value, size);
    return bytes;
}

// An implicit VR little endian element header: the tag and a 4-byte length.
std::string ImplicitHeader(uint16_t group, uint16_t element, uint32_t length) {
    return LittleEndian(group, 2) + LittleEndian(element, 2) + LittleEndian(length, 4);
}

constexpr uint32_t kUndefined = 0xFFFFFFFF;

// Sequences of undefined length nested depth deep in implicit VR, each holding one item.
std::string ImplicitNesting(int depth) {
    std::string open, close;
    for (int level = 0; level < depth; ++level) {
        open +=
            ImplicitHeader(0x0008, 0x1140, kUndefined) + ImplicitHeader(0xFFFE, 0xE000, kUndefined);
        close += ImplicitHeader(0xFFFE, 0xE00D, 0) + ImplicitHeader(0xFFFE, 0xE0DD, 0);
    }
    return open + close;
}

// The valid file's dataset in implicit VR, with no preamble and no meta information, and deep
// nesting before its pixel data.
std::string NestedWithoutMetaHeader() {
    auto file = fixtures::MakeFile(Valid());
    const std::string bytes = Saved(*file, EXS_LittleEndianImplicit);
    std::string dataset = bytes.substr(DatasetStart(bytes));
    return dataset.insert(Find(dataset, kPixelDataTag), ImplicitNesting(10000));
}

// A stray Transfer Syntax UID (big endian) right after the meta information, where the meta
// group length ends it: the toolkit reads it as part of the dataset, which stays little endian
// and holds deep nesting.
std::string StrayTransferSyntaxAfterMeta() {
    std::string bytes = NestedSequences(10000);
    const std::string uid("1.2.840.10008.1.2.2\0", 20);
    return bytes.insert(DatasetStart(bytes),
                        std::string("\x02\x00\x10\x00UI", 6) + LittleEndian(20, 2) + uid);
}

// Private sequences nested depth deep in implicit VR with defined lengths: their VR is SQ only
// through the private creator, which each item declares.
std::string NestedPrivateSequences(int depth) {
    const std::string creatorName = "DCMTK_ANONYMIZER";
    const std::string creator = ImplicitHeader(0x0009, 0x0010, 16) + creatorName;
    std::vector<uint32_t> itemLength(size_t(depth) + 1);
    itemLength[0] = static_cast<uint32_t>(creator.size());
    for (size_t level = 1; level <= size_t(depth); ++level)
        itemLength[level] = itemLength[level - 1] + static_cast<uint32_t>(creator.size()) + 16;
    std::string nested;
    for (size_t level = size_t(depth); level >= 1; --level)
        nested += creator + ImplicitHeader(0x0009, 0x1000, itemLength[level - 1] + 8) +
                  ImplicitHeader(0xFFFE, 0xE000, itemLength[level - 1]);
    nested += creator;
    auto file = fixtures::MakeFile(Valid());
    std::string bytes = Saved(*file, EXS_LittleEndianImplicit);
    return bytes.insert(Find(bytes, std::string("\x10\x00\x10\x00", 4)), nested);
}

// The valid file with a sequence of count empty items (eight bytes each).
std::string WithEmptyItems(size_t count) {
    SequenceFile file = WithEmptySequence();
    std::string items;
    items.reserve(count * 8);
    const std::string item = ImplicitHeader(0xFFFE, 0xE000, 0);
    for (size_t i = 0; i < count; ++i)
        items += item;
    const std::string open = SequenceFile::kOpen.substr(0, 12);
    const std::string close("\xFE\xFF\xDD\xE0\0\0\0\0", 8);
    return file.bytes.replace(file.at, SequenceFile::kOpen.size() + SequenceFile::kClose.size(),
                              open + items + close);
}

// Ten million empty items, deflated to about a hundred kilobytes.
std::string DeflatedEmptyItems() {
    const std::string plain = WithEmptyItems(10'000'000);
    const std::string deflated = Written(Valid(), EXS_DeflatedLittleEndianExplicit);
    return deflated.substr(0, DatasetStart(deflated)) + Deflated(plain.substr(DatasetStart(plain)));
}

// An image of size x size compressed in xfer, whose Samples per Pixel then says 65535.
std::string ManySamplesPerPixel(E_TransferSyntax xfer, int size = 256, int frames = 1) {
    ImageSpec spec = WithSize(size, size);
    spec.frames = frames;
    spec.values = fixtures::Ramp(spec, 9);
    std::string bytes = Written(spec, xfer);
    PutLittleEndian(bytes, Find(bytes, std::string("\x28\x00\x02\x00US\x02\x00", 8)) + 8, 65535, 2);
    return bytes;
}

// count frames of the valid image in xfer.
std::string ManyFrames(int count, E_TransferSyntax xfer) {
    ImageSpec spec = Valid();
    spec.frames = count;
    spec.values = fixtures::Ramp(spec, 9);
    return Written(spec, xfer);
}

// Frames of RLE whose first fragment is empty (found by the fuzzer: the toolkit's RLE decoder
// read it through a null pointer).
std::string RleWithEmptyFragment() {
    ImageSpec spec = Valid();
    spec.frames = 3;
    spec.values = fixtures::Ramp(spec, 9);
    fixtures::TempDir dir;
    const auto path = dir / "file.dcm";
    fixtures::WriteFile(spec, path, EXS_RLELossless);
    DcmFileFormat file;
    file.loadFile(path.c_str());
    file.loadAllDataIntoMemory();
    DcmElement* pixelData = nullptr;
    DcmPixelSequence* fragments = nullptr;
    file.getDataset()->findAndGetElement(DCM_PixelData, pixelData);
    static_cast<DcmPixelData*>(pixelData)->getEncapsulatedRepresentation(EXS_RLELossless, nullptr,
                                                                         fragments);
    fragments->insert(new DcmPixelItem(DcmTag(DCM_Item, EVR_OB)), 1);
    file.saveFile(path.c_str(), EXS_RLELossless);
    return fixtures::ReadBytes(path);
}

// The valid image in xfer with its one fragment cut in two, the first part of odd length or
// of even length.
std::string SplitFragment(E_TransferSyntax xfer, bool oddFirst) {
    const fixtures::EncapsulatedFile file = fixtures::ReadEncapsulated(Written(Valid(), xfer));
    const std::string& fragment = file.fragments.at(0);
    const size_t cut = fragment.size() / 4 * 2 + (oddFirst ? 1 : 0);
    return fixtures::WithFragments(file, {fragment.substr(0, cut), fragment.substr(cut)});
}

// The valid image in xfer with a byte more in its one fragment, which is then of odd length.
std::string OddLastFragment(E_TransferSyntax xfer) {
    const fixtures::EncapsulatedFile file = fixtures::ReadEncapsulated(Written(Valid(), xfer));
    return fixtures::WithFragments(file, {file.fragments.at(0) + '\0'});
}

// Three frames of RLE whose second frame is split over two fragments: the toolkit's RLE decoder
// finds a frame by taking one fragment per frame.
std::string RleFrameInTwoFragments() {
    fixtures::EncapsulatedFile file = fixtures::ReadEncapsulated(ManyFrames(3, EXS_RLELossless));
    const std::string second = file.fragments.at(1);
    file.fragments.at(1) = second.substr(0, 64);
    file.fragments.insert(file.fragments.begin() + 2, second.substr(64));
    return fixtures::WithFragments(file, file.fragments);
}

// A HTJ2K file of the valid image.
std::string Htj2kBytes(const fixtures::Codestream& codestream) {
    fixtures::TempDir dir;
    fixtures::WriteHtj2kFile(Valid(), dir / "file.dcm", {codestream});
    return fixtures::ReadBytes(dir / "file.dcm");
}

// The valid image in xfer (or HTJ2K) with its data cut into a million fragments of eight bytes
// (16 MB): fragments looked up by index cost the square of their number.
std::string MillionFragments(const std::string& bytes) {
    return fixtures::WithEightByteFragments(bytes, 1'000'000);
}

// A palette colour image of rows x columns 8-bit indices and 256-entry 16-bit tables, given
// plainly or, with segments, as the segmented data alone.
ImageSpec PaletteImage(int rows, int columns, const std::vector<Uint16>& segments = {}) {
    ImageSpec spec = WithSize(rows, columns);
    spec.bitsAllocated = spec.bitsStored = 8;
    spec.rescaleSlope.clear();
    spec.rescaleIntercept.clear();
    spec.photometric = "PALETTE COLOR";
    const std::vector<Uint16> descriptor = {256, 0, 16};
    std::vector<Uint16> table(256);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<Uint16>(i * 257);
    const std::pair<DcmTagKey, DcmTagKey> tags[] = {
        {DCM_RedPaletteColorLookupTableDescriptor, DCM_RedPaletteColorLookupTableData},
        {DCM_GreenPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableData},
        {DCM_BluePaletteColorLookupTableDescriptor, DCM_BluePaletteColorLookupTableData}};
    const DcmTagKey segmented[] = {DCM_SegmentedRedPaletteColorLookupTableData,
                                   DCM_SegmentedGreenPaletteColorLookupTableData,
                                   DCM_SegmentedBluePaletteColorLookupTableData};
    for (size_t c = 0; c < 3; ++c) {
        spec.words.push_back({tags[c].first, descriptor});
        if (segments.empty())
            spec.words.push_back({tags[c].second, table});
        else
            spec.words.push_back({segmented[c], segments});
    }
    return spec;
}

// Indirect segments that copy a thousand empty segments each, many times over, and never make
// the table: the expansion stops at its bound of work.
std::vector<Uint16> EndlessSegments() {
    std::vector<Uint16> segments;
    for (int i = 0; i < 1000; ++i)
        segments.insert(segments.end(), {0, 0});
    for (int i = 0; i < 100000; ++i)
        segments.insert(segments.end(), {2, 1000, 0, 0});
    return segments;
}

// A file of zeros, as an unfinished download that was allocated in advance looks.
std::string Zeros(size_t size) {
    return std::string(size, '\0');
}

std::string WithRescale(const std::string& slope, const std::string& intercept) {
    ImageSpec spec = Valid();
    spec.rescaleSlope = slope;
    spec.rescaleIntercept = intercept;
    return Written(spec);
}

const char* const kRescaleNotFinite = "Rescale Slope or Intercept not a finite number";
const char* const kRescaleBeyond = "Rescale Slope and Intercept take values beyond 32 bits";
const char* const kShortPalette = "Palette colour table shorter than its descriptor";
const char* const kInvalidValue = "Invalid element value";
const char* const kOutOfMemory = "Out of memory";
const char* const kMissingAttribute = "Missing attribute";

struct Case {
    const char* name;
    std::function<std::string()> bytes;
    Report expected;
    const char* status = nullptr; // the toolkit's image status, for Report::MessageBox
};

std::vector<Case> Cases() {
    const auto dataset = [] { return DatasetStart(ValidBytes()); };
    const auto pixels = [] { return PixelValueStart(ValidBytes()); };
    return {
        {"truncated in the preamble", [] { return Truncated(100); }, Report::ReadingLine},
        {"truncated in the meta header", [] { return Truncated(kMetaStart + 40); },
         Report::ReadingLine},
        {"truncated in the dataset",
         [=] { return Truncated((dataset() + Find(ValidBytes(), kPixelDataTag)) / 2); },
         Report::ReadingLine},
        {"truncated in the pixel data", [=] { return Truncated(pixels() + 100); },
         Report::ReadingLine},
        {"text length beyond the file",
         [] { return WithElementLength(kPatientNameTag, 6, 0xFFF0, 2); }, Report::ReadingLine},
        {"pixel data length beyond the file",
         [] { return WithElementLength(kPixelDataTag, 8, 0x7FFFFFF0, 4); }, Report::ReadingLine},
        {"sequence without delimiters", SequenceWithoutDelimiters, Report::ReadingLine},
        {"fragments without delimiter", FragmentsWithoutDelimiter, Report::ReadingLine},
        {"sequences nested 256 deep, the limit", [] { return NestedSequences(256); },
         Report::Loaded},
        {"sequences nested 257 deep", [] { return NestedSequences(257); }, Report::ReadingLine},
        {"sequences nested 10000 deep", [] { return NestedSequences(10000); }, Report::ReadingLine},
        {"deflated value length beyond memory", DeflatedValueBeyondMemory, Report::ReadingLine},
        {"rows 0", [] { return Written(WithSize(0, 16)); }, Report::MessageBox, kInvalidValue},
        {"columns 0", [] { return Written(WithSize(16, 0)); }, Report::MessageBox, kInvalidValue},
        {"65535 x 65535", [] { return WithPixelBytes(WithSize(65535, 65535), 64); },
         Report::MessageBox, kOutOfMemory},
        {"bits stored above bits allocated", [] { return Written(WithBits(16, 20)); },
         Report::MessageBox, kInvalidValue},
        {"bits allocated 1", [] { return WithPixelBytes(WithBits(1, 1), 32); }, Report::Loaded},
        {"bits allocated 12", [] { return WithPixelBytes(WithBits(12, 12), 384); }, Report::Loaded},
        {"bits allocated 32", [] { return Written(WithBits(32, 32)); }, Report::Loaded},
        {"no photometric interpretation",
         [] {
             ImageSpec spec = Valid();
             spec.photometric.clear();
             return Written(spec);
         },
         Report::MessageBox, kMissingAttribute},
        {"no pixel data", [] { return WithPixelBytes(Valid(), 0); }, Report::MessageBox,
         kMissingAttribute},
        {"pixel data shorter than the image", [] { return WithPixelBytes(Valid(), 200); },
         Report::Loaded},
        // Found by the fuzzer: the toolkit read the cut sample past the end of its buffer.
        {"32-bit pixel data cut short within a sample",
         [] { return WithPixelBytes(WithBits(32, 32), 50, EVR_OW); }, Report::Loaded},
        {"modality LUT with a bad descriptor", ModalityLutWithBadDescriptor, Report::Loaded},
        // Zeros read as a dataset of one empty element repeated: refused after a few hundred.
        {"all zeros", [] { return Zeros(4096); }, Report::ReadingLine},
        {"64 MiB of zeros", [] { return Zeros(64 << 20); }, Report::ReadingLine},
        {"nesting without meta information", NestedWithoutMetaHeader, Report::ReadingLine},
        {"stray transfer syntax after the meta group", StrayTransferSyntaxAfterMeta,
         Report::ReadingLine},
        {"private sequences nested 257 deep in implicit VR",
         [] { return NestedPrivateSequences(257); }, Report::ReadingLine},
        {"private sequences nested 10000 deep in implicit VR",
         [] { return NestedPrivateSequences(10000); }, Report::ReadingLine},
        {"ten million deflated empty items", DeflatedEmptyItems, Report::ReadingLine},
        {"a million empty items", [] { return WithEmptyItems(1'000'000); }, Report::ReadingLine},
        {"samples per pixel 65535, JPEG", [] { return ManySamplesPerPixel(EXS_JPEGProcess14SV1); },
         Report::MessageBox, kOutOfMemory},
        {"samples per pixel 65535, RLE", [] { return ManySamplesPerPixel(EXS_RLELossless); },
         Report::MessageBox, kOutOfMemory},
        // Found by the fuzzer: a frame of 512 MiB (within the limit) decoded for nothing.
        {"samples per pixel 65535, 64 x 64, 10 frames of RLE",
         [] { return ManySamplesPerPixel(EXS_RLELossless, 64, 10); }, Report::DecompressionLine},
        {"32 bits at 2^28 samples",
         [] {
             ImageSpec spec = WithSize(16384, 16384);
             spec.bitsAllocated = spec.bitsStored = 32;
             return WithPixelBytes(spec, 64);
         },
         Report::MessageBox, kOutOfMemory},
        {"palette colour", [] { return Written(PaletteImage(16, 16)); }, Report::Loaded},
        // Within the limit of stored samples, beyond it with the colour module's planes.
        {"palette colour 12000 x 12000",
         [] { return WithPixelBytes(PaletteImage(12000, 12000), 64); }, Report::MessageBox,
         kOutOfMemory},
        {"palette of segments that start with a line",
         [] {
             return Written(PaletteImage(16, 16, {1, 256, 65535}));
         },
         Report::MessageBox, kInvalidValue},
        {"palette of endlessly repeated empty segments",
         [] { return Written(PaletteImage(16, 16, EndlessSegments())); }, Report::MessageBox,
         kInvalidValue},
        // The toolkit repeated the last entry and showed other colours without a word.
        {"palette shorter than its descriptor",
         [] {
             ImageSpec spec = PaletteImage(16, 16);
             for (auto& [tag, words] : spec.words)
                 if (tag == DCM_GreenPaletteColorLookupTableData)
                     words.resize(200);
             return Written(spec);
         },
         Report::MessageBox, kShortPalette},
        {"palette of 8-bit entries packed two to a word",
         [] {
             ImageSpec spec = PaletteImage(16, 16);
             for (auto& [tag, words] : spec.words) {
                 if (words.size() == 3)
                     words[2] = 8;
                 else
                     words.resize(128, 0x8040);
             }
             return Written(spec);
         },
         Report::Loaded},
        {"colour transform outside JPEG 2000",
         [] {
             ImageSpec spec = Valid();
             spec.bitsAllocated = spec.bitsStored = 8;
             spec.samplesPerPixel = 3;
             spec.photometric = "YBR_ICT";
             spec.values = fixtures::Ramp(spec);
             return Written(spec);
         },
         Report::MessageBox, kInvalidValue},
        {"4000 frames, RLE", [] { return ManyFrames(4000, EXS_RLELossless); }, Report::Loaded},
        {"frames of RLE with an empty first fragment", RleWithEmptyFragment,
         Report::DecompressionLine},
        {"4000 frames, JPEG-LS", [] { return ManyFrames(4000, EXS_JPEGLSLossless); },
         Report::Loaded},
        {"4000 frames, JPEG 2000", [] { return ManyFrames(4000, EXS_JPEG2000LosslessOnly); },
         Report::Loaded},
        // The toolkit pads an odd fragment as it reads it, which shifted the rest of the frame
        // (the toolkit's JPEG decoder showed wrong pixels); a padded last fragment is harmless.
        {"odd-length fragment within a JPEG lossless frame",
         [] { return SplitFragment(EXS_JPEGProcess14SV1, true); }, Report::ReadingLine},
        {"odd-length fragment within a JPEG 2000 frame",
         [] { return SplitFragment(EXS_JPEG2000LosslessOnly, true); }, Report::ReadingLine},
        {"odd-length last fragment, JPEG lossless",
         [] { return OddLastFragment(EXS_JPEGProcess14SV1); }, Report::Loaded},
        {"odd-length last fragment, RLE", [] { return OddLastFragment(EXS_RLELossless); },
         Report::Loaded},
        // A single frame over several fragments is decoded whole.
        {"RLE frame in two fragments", [] { return SplitFragment(EXS_RLELossless, false); },
         Report::Loaded},
        {"RLE frames, one in two fragments", RleFrameInTwoFragments, Report::DecompressionLine},
        {"a million fragments, RLE",
         [] { return MillionFragments(Written(Valid(), EXS_RLELossless)); },
         Report::DecompressionLine},
        {"a million fragments, JPEG lossless",
         [] { return MillionFragments(Written(Valid(), EXS_JPEGProcess14SV1)); },
         Report::DecompressionLine},
        {"a million fragments, JPEG-LS",
         [] { return MillionFragments(Written(Valid(), EXS_JPEGLSLossless)); },
         Report::DecompressionLine},
        {"a million fragments, JPEG 2000",
         [] { return MillionFragments(Written(Valid(), EXS_JPEG2000LosslessOnly)); },
         Report::Loaded},
        {"a million fragments, HTJ2K",
         [] { return MillionFragments(Htj2kBytes(fixtures::EncodeHtj2k(Valid(), 0))); },
         Report::Loaded},
        {"rescale slope 1e308", [] { return WithRescale("1e308", "0"); }, Report::MessageBox,
         kRescaleBeyond},
        {"rescale slope inf", [] { return WithRescale("inf", "0"); }, Report::MessageBox,
         kRescaleNotFinite},
        {"rescale slope NaN", [] { return WithRescale("nan", "0"); }, Report::MessageBox,
         kRescaleNotFinite},
        {"rescale intercept -inf", [] { return WithRescale("1", "-inf"); }, Report::MessageBox,
         kRescaleNotFinite},
    };
}

// Each case with its file, written once for the whole test program.
const std::vector<std::pair<Case, std::filesystem::path>>& CaseFiles() {
    static const fixtures::TempDir dir;
    static const std::vector<std::pair<Case, std::filesystem::path>> files = [] {
        std::vector<std::pair<Case, std::filesystem::path>> written;
        for (const Case& c : Cases()) {
            written.emplace_back(c, dir / ("case" + std::to_string(written.size()) + ".dcm"));
            fixtures::WriteBytes(written.back().second, c.bytes());
        }
        return written;
    }();
    return files;
}

// Hands each case's file to check.
void ForEachCase(const std::function<void(const Case&, const std::filesystem::path&)>& check) {
    for (const auto& [c, path] : CaseFiles()) {
        SCOPED_TRACE(c.name);
        check(c, path);
    }
}

} // namespace

TEST(BrokenFiles, EachEndsInItsReport) {
    ForEachCase([](const Case& c, const std::filesystem::path& path) {
        const fixtures::BrokenLoad load = fixtures::LoadBroken(path);
        EXPECT_STREQ(fixtures::ReportName(load.report), fixtures::ReportName(c.expected));
        const LoadResult& result = load.result;
        EXPECT_FALSE(result.reason.empty() && !result.Shown());
        if (c.expected == Report::MessageBox) {
            EXPECT_EQ(result.condition, c.status);
        }
        if (c.expected == Report::ReadingLine) {
            EXPECT_EQ(result.info, StudyInfo());
        }
        if (c.expected == Report::Loaded) {
            EXPECT_EQ(result.image.Width(), 16);
            EXPECT_EQ(result.image.Height(), 16);
        } else {
            EXPECT_TRUE(result.image.Empty());
        }
    });
}

// The toolkit pads pixel data that is too short: the given samples, then modality values of 0
// (samples of 1024).
TEST(BrokenFiles, ShortPixelDataLoadsPadded) {
    fixtures::TempDir dir;
    fixtures::WriteBytes(dir / "short.dcm", WithPixelBytes(Valid(), 200));
    const fixtures::BrokenLoad load = fixtures::LoadBroken(dir / "short.dcm");
    ASSERT_EQ(load.report, Report::Loaded);
    const auto* image = load.result.image.AsGray();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), 256u);
    // 0x5A5A keeps its low 12 bits, 0xA5A.
    EXPECT_EQ((*image)[99], 0xA5A);
    EXPECT_EQ((*image)[100], 1024);
    EXPECT_EQ((*image)[255], 1024);
}

TEST(BrokenFiles, RenderToolStaysBelowTwoGibibytes) {
    ForEachCase([](const Case& c, const std::filesystem::path& path) {
        const fixtures::ChildRun run = fixtures::RunRenderTool(path);
        std::printf("%-36s exit %d, peak %ld KiB\n", c.name, run.exitCode, run.peakKilobytes);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, fixtures::RenderToolExit(c.expected));
        EXPECT_LT(run.peakKilobytes, kMemoryBoundKilobytes);
    });
}

// A million fragments are read without an object for each (250 MiB in the toolkit): data for
// the toolkit's decoders is refused on the file's header, with its texts read; a single frame
// for our codecs is decoded from its fragments joined, as the file holds it whole.
TEST(BrokenFiles, AMillionFragmentsAreReadWithoutAnObjectEach) {
    const struct {
        const char* name;
        std::string whole;
        bool decoded;
    } cases[] = {
        {"RLE", Written(Valid(), EXS_RLELossless), false},
        {"JPEG lossless", Written(Valid(), EXS_JPEGProcess14SV1), false},
        {"JPEG-LS", Written(Valid(), EXS_JPEGLSLossless), false},
        {"JPEG 2000", Written(Valid(), EXS_JPEG2000LosslessOnly), true},
        {"HTJ2K", Htj2kBytes(fixtures::EncodeHtj2k(Valid(), 0)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        const auto path = dir / "fragments.dcm";
        fixtures::WriteBytes(path, MillionFragments(c.whole));
        fixtures::WriteBytes(dir / "whole.dcm", c.whole);
        const fixtures::BrokenLoad load = fixtures::LoadBroken(path);
        EXPECT_EQ(load.result.info.patientName, L"New^Name");
        if (c.decoded) {
            const fixtures::BrokenLoad whole = fixtures::LoadBroken(dir / "whole.dcm");
            EXPECT_EQ(load.report, Report::Loaded);
            ASSERT_TRUE(load.result.image.AsGray() && whole.result.image.AsGray());
            EXPECT_EQ(*load.result.image.AsGray(), *whole.result.image.AsGray());
        } else {
            EXPECT_EQ(load.report, Report::DecompressionLine);
            EXPECT_EQ(load.result.condition,
                      "Pixel data split into more fragments than can be decoded");
        }
        // The fragments' bytes and their places cost a few times the file's 16 MB at most; an
        // object each cost 250 MiB more than the whole file.
        const fixtures::ChildRun wholeRun = fixtures::RunRenderTool(dir / "whole.dcm");
        const fixtures::ChildRun run = fixtures::RunRenderTool(path);
        EXPECT_EQ(run.exitCode, c.decoded ? 0 : 1);
        EXPECT_LT(run.peakKilobytes, wholeRun.peakKilobytes + 96L * 1024);
    }
}

// The smallest stack the loader gives the toolkit (for a flat file) holds its reading and freeing
// of 4,000 levels, far beyond the deepest nesting the walk lets through, should the walk before
// the reading ever count fewer levels than the toolkit parses.
TEST(BrokenFiles, LoaderStackHoldsTheToolkitsRecursion) {
    fixtures::TempDir dir;
    const auto path = dir / "nested.dcm";
    fixtures::WriteBytes(path, ImplicitNesting(4000));
    OFCondition read = EC_IllegalCall;
    EXPECT_LE(LoaderStackBytes(kMaxSequenceNesting), size_t{12} << 20);
    const bool ran = RunWithStack(LoaderStackBytes(0), [&] {
        DcmFileFormat file;
        read = file.loadFile(path.c_str(), EXS_LittleEndianImplicit, EGL_noChange,
                             DCM_MaxReadLength, ERM_dataset);
    });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(read.good()) << read.text();
}

TEST(BrokenFiles, FileWithoutReadPermissionWritesTheReadingLine) {
    fixtures::TempDir dir;
    const auto path = dir / "locked.dcm";
    fixtures::WriteBytes(path, ValidBytes());
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    FILE* readable = std::fopen(path.c_str(), "rb");
    if (readable) {
        std::fclose(readable);
        GTEST_SKIP() << "permission bits do not stop this user (root) from reading the file";
    }
    const fixtures::BrokenLoad load = fixtures::LoadBroken(path);
    EXPECT_EQ(load.report, Report::ReadingLine);
    EXPECT_EQ(load.result.reason, "may not be read (no permission)");
}

// Samples of 8 bits (6 stored) and of 24 bits in OW, an odd number per frame: every pixel shows
// its stored value, the last one too (it came from uninitialised memory).
TEST(BrokenFiles, OddSampleCountsInWordsShowEveryPixel) {
    for (const int bitsAllocated : {8, 24}) {
        SCOPED_TRACE(bitsAllocated);
        ImageSpec spec = WithBits(bitsAllocated, bitsAllocated == 8 ? 6 : 24);
        spec.rows = 3;
        spec.columns = 5;
        spec.values.clear();
        const size_t bytesPerSample = size_t(bitsAllocated) / 8;
        std::vector<unsigned short> expected;
        std::string bytes;
        for (int i = 0; i < spec.rows * spec.columns; ++i) {
            const uint32_t value =
                bitsAllocated == 8 ? uint32_t(i) * 4 + 3 : uint32_t(i) * 1000 + 7;
            expected.push_back(static_cast<unsigned short>(value));
            bytes += LittleEndian(value, int(bytesPerSample));
        }
        bytes.resize(bytes.size() + bytes.size() % 2, '\0');
        std::vector<Uint16> words(bytes.size() / 2);
        for (size_t w = 0; w < words.size(); ++w)
            words[w] = static_cast<Uint16>(static_cast<unsigned char>(bytes[2 * w]) |
                                           static_cast<unsigned char>(bytes[2 * w + 1]) << 8);
        auto file = fixtures::MakeFile(spec);
        file->getDataset()->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
        fixtures::TempDir dir;
        fixtures::WriteBytes(dir / "odd.dcm", Saved(*file));
        const fixtures::BrokenLoad load = fixtures::LoadBroken(dir / "odd.dcm");
        ASSERT_EQ(load.report, Report::Loaded);
        const Zentrel::CGrayImage<unsigned short>& image = *load.result.image.AsGray();
        EXPECT_EQ(std::vector<unsigned short>(image.begin(), image.end()), expected);
    }
}

// A header text of 64 MiB is read only as far as it is shown: left on disk in a plain file,
// inflated once and not copied or decoded whole in a deflated one (it was read, copied and
// decoded whole: several times its size). Its first characters are shown. The peaks are counted
// beyond the tool's own on a file without the text, whatever the libraries it loads (and
// AddressSanitizer's quarantine) cost.
TEST(BrokenFiles, LongTextIsReadOnlyAsFarAsShown) {
    constexpr long kValueKilobytes = 64 * 1024;
    ImageSpec spec = Valid();
    spec.attributes = {{DCM_SpecificCharacterSet, "ISO_IR 100"},
                       {DCM_PatientName, std::string(size_t{kValueKilobytes} * 1024, '\xe9')}};
    const std::string plain = Written(spec);
    const std::string deflatedHead = Written(Valid(), EXS_DeflatedLittleEndianExplicit);
    const struct {
        const char* desc;
        std::string bytes;
        long boundKilobytes;
    } cases[] = {
        {"plain", plain, kValueKilobytes},
        {"deflated",
         deflatedHead.substr(0, DatasetStart(deflatedHead)) +
             Deflated(plain.substr(DatasetStart(plain))),
         kValueKilobytes * 3},
    };
    fixtures::TempDir dir;
    fixtures::WriteBytes(dir / "short.dcm", Written(Valid()));
    const long baseKilobytes = fixtures::RunRenderTool(dir / "short.dcm").peakKilobytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        fixtures::WriteBytes(dir / "long.dcm", c.bytes);
        const fixtures::ChildRun run = fixtures::RunRenderTool(dir / "long.dcm");
        std::printf("long text, %s: exit %d, peak %ld KiB, %ld KiB without the text\n", c.desc,
                    run.exitCode, run.peakKilobytes, baseKilobytes);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_LT(run.peakKilobytes - baseKilobytes, c.boundKilobytes);
        const fixtures::BrokenLoad load = fixtures::LoadBroken(dir / "long.dcm");
        EXPECT_EQ(load.result.info.patientName, std::wstring(kMaxTextLength, L'\u00e9'));
    }
}

// SOP and EPH codes (0xFF91, 0xFF92) anywhere in the tile data of an HTJ2K codestream whose
// coding style uses no such markers: each file is refused at the decompression line. OpenJPEG's
// block decoder asserted on those that fell at the start of a code block's MEL segment, which
// ended the process.
TEST(BrokenFiles, Htj2kSopAndEphCodesInTileDataAreRefused) {
    const std::string bytes = Htj2kBytes(fixtures::EncodeHtj2k(Valid(), 0));
    const size_t codestream = Find(bytes, std::string("\xFF\x4F\xFF\x51", 4));
    const size_t body = bytes.find(std::string("\xFF\x93", 2), codestream) + 2;
    const size_t end = bytes.find(std::string("\xFF\xD9", 2), body);
    ASSERT_LT(body + 16, end);
    fixtures::TempDir dir;
    for (const char code : {'\x91', '\x92'}) {
        for (size_t at = body; at + 1 < end; ++at) {
            SCOPED_TRACE(std::to_string(at - body) + " bytes into the tile data, code " +
                         std::to_string(static_cast<unsigned char>(code)));
            std::string damaged = bytes;
            damaged[at] = '\xFF';
            damaged[at + 1] = code;
            fixtures::WriteBytes(dir / "marker.dcm", damaged);
            EXPECT_EQ(fixtures::LoadBroken(dir / "marker.dcm").report, Report::DecompressionLine);
        }
    }
}
