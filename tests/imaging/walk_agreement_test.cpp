// The walk before the reading (MeasureDatasetExtent) measures what the toolkit's parse then
// builds: over every sample and fixture, the count of elements and items and the deepest nesting
// of sequences agree with the dataset the toolkit read. The walk mirrors these rules of the
// toolkit's parser: the file meta information ends at the first element outside group 0002 (or
// where its group length says); the dataset's syntax is the one the meta information names, or
// guessed from the first element where it names none; an undefined length on anything but pixel
// data is read as a sequence, and an unknown VR so read holds implicit little endian content;
// undefined-length pixel data holds items (fragments) that nest nothing; private elements take
// their VR from the dictionary through the creator of their block; a deflated dataset is walked
// as it inflates.
#include "imaging/DatasetExtent.h"
#include "imaging/WindowedFileStream.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcstack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

struct Parsed {
    uint64_t objects = 0;
    int nestingDepth = 0;
};

// Sequences (not pixel data's fragments) that hold the object on top of stack.
int SequencesAbove(const DcmStack& stack) {
    int depth = 0;
    for (unsigned long i = 1; i < stack.card(); ++i) {
        const DcmObject* object = stack.elem(i);
        if (object->ident() == EVR_SQ)
            ++depth;
    }
    return depth;
}

// The items of encapsulated pixel data (the offset table and the fragments), which the
// toolkit keeps apart from the dataset's tree.
unsigned long Fragments(DcmObject* object) {
    if (object->ident() != EVR_PixelData)
        return 0;
    auto* pixelData = static_cast<DcmPixelData*>(object);
    E_TransferSyntax xfer = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    pixelData->getCurrentRepresentationKey(xfer, parameter);
    DcmPixelSequence* sequence = nullptr;
    if (pixelData->getEncapsulatedRepresentation(xfer, parameter, sequence).bad() || !sequence)
        return 0;
    return sequence->card();
}

// Every element and item the toolkit built, meta information included, and the deepest nesting.
Parsed Count(DcmFileFormat& file) {
    Parsed parsed;
    for (DcmItem* part :
         {static_cast<DcmItem*>(file.getMetaInfo()), static_cast<DcmItem*>(file.getDataset())}) {
        DcmStack stack;
        while (part->nextObject(stack, OFTrue).good()) {
            ++parsed.objects;
            DcmObject* top = stack.top();
            parsed.objects += Fragments(top);
            if (top->ident() == EVR_SQ)
                parsed.nestingDepth = std::max(parsed.nestingDepth, SequencesAbove(stack) + 1);
        }
    }
    return parsed;
}

std::vector<std::filesystem::path> Subjects(const fixtures::TempDir& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures::SamplesDir()))
        if (entry.is_regular_file() && entry.path().extension() != ".tsv" &&
            entry.path().extension() != ".md")
            files.push_back(entry.path());
    std::vector<int32_t> values(16 * 16, 100);
    const fixtures::ImageSpec spec = fixtures::Ct12Bit(16, 16, values);
    fixtures::WriteFile(spec, dir / "jpeg.dcm", EXS_JPEGProcess14SV1);
    fixtures::WriteFile(spec, dir / "deflated.dcm", EXS_DeflatedLittleEndianExplicit);
    fixtures::WriteFile(spec, dir / "implicit.dcm", EXS_LittleEndianImplicit);
    for (const char* name : {"jpeg.dcm", "deflated.dcm", "implicit.dcm"})
        files.push_back(dir / name);
    std::sort(files.begin(), files.end());
    return files;
}

TEST(WalkAgreement, ObjectsAndNestingAreThoseTheToolkitParses) {
    fixtures::TempDir dir;
    int compared = 0;
    for (const auto& path : Subjects(dir)) {
        SCOPED_TRACE(path.filename().string());
        const auto opened = platform::ReadOnlyFile::Open(path.string());
        ASSERT_TRUE(opened.file);
        const DatasetExtent extent = MeasureDatasetExtent(opened.file);
        DcmFileFormat file;
        if (LoadWindowed(file, opened.file, DCM_MaxReadLength).bad())
            continue; // a file the toolkit does not read builds nothing to compare
        const Parsed parsed = Count(file);
        EXPECT_EQ(extent.objects, parsed.objects);
        EXPECT_EQ(extent.nestingDepth, parsed.nestingDepth);
        ++compared;
    }
    EXPECT_GT(compared, 60);
}

} // namespace
