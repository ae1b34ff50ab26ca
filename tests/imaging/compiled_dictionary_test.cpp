// The dictionary compiled into the program holds what the toolkit reads from its dictionary files:
// every entry with its tag or range, VR, multiplicity, name, version and private creator, and the
// repeating entries in the same order (the toolkit takes the first range that contains a tag).
#include "imaging/CompiledDictionary.h"

#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Text(const char* text) {
    return text ? text : "(none)";
}

// An entry's every field, as one comparable line.
std::string Describe(const DcmDictEntry& e) {
    return std::to_string(e.getGroup()) + "," + std::to_string(e.getElement()) + "-" +
           std::to_string(e.getUpperGroup()) + "," + std::to_string(e.getUpperElement()) + " " +
           std::to_string(e.getEVR()) + " " + std::to_string(e.getVMMin()) + "-" +
           std::to_string(e.getVMMax()) + " " + Text(e.getTagName()) + " " +
           Text(e.getStandardVersion()) + " " + Text(e.getPrivateCreator()) + " " +
           std::to_string(e.getGroupRangeRestriction()) +
           std::to_string(e.getElementRangeRestriction());
}

std::vector<std::string> Repeating(DcmDataDictionary& dictionary) {
    std::vector<std::string> entries;
    for (auto it = dictionary.repeatingBegin(); it != dictionary.repeatingEnd(); ++it)
        entries.push_back(Describe(**it));
    return entries;
}

TEST(CompiledDictionary, HoldsWhatTheToolkitReadsFromItsFiles) {
    ASSERT_EQ(std::getenv("DCMDICTPATH"), nullptr) << "the test compares the default files";
    ASSERT_EQ(ToolkitDictionarySource(), DictionarySource::Compiled);
    DcmDataDictionary fromFiles(OFFalse, OFTrue);
    ASSERT_TRUE(fromFiles.isDictionaryLoaded());

    DcmDataDictionary& compiled = dcmDataDict.wrlock();
    EXPECT_TRUE(compiled.isDictionaryLoaded());
    EXPECT_GT(compiled.numberOfEntries(), 7000);
    EXPECT_EQ(compiled.numberOfNormalTagEntries(), fromFiles.numberOfNormalTagEntries());
    for (auto it = fromFiles.normalBegin(); it != fromFiles.normalEnd(); ++it) {
        const DcmDictEntry* own = compiled.findEntry((*it)->getKey(), (*it)->getPrivateCreator());
        ASSERT_NE(own, nullptr) << Describe(**it);
        EXPECT_EQ(Describe(*own), Describe(**it));
    }
    EXPECT_EQ(Repeating(compiled), Repeating(fromFiles));
    dcmDataDict.wrunlock();
}

} // namespace
