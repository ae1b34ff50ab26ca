// Writes the toolkit's data dictionary as a C++ table, at build time: make_dictionary_table OUT.
// The entries are read by the toolkit's own parser from the dictionary files it reads at run
// time by default, so the table holds exactly what the toolkit would have read, in the order its
// lists keep (CompiledDictionary.cpp). Each row is
//   {group, element, upper group, upper element, VR, VM min, VM max, name, version, creator,
//    group restriction, element restriction},
// the VR as the toolkit's enumeration value of the headers the program is built with.
#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdicent.h"
#include "dcmtk/dcmdata/dcdict.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// A C++ string literal of text, or nullptr.
std::string Literal(const char* text) {
    if (!text)
        return "nullptr";
    std::string literal = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            literal += '\\';
        literal += *c;
    }
    return literal + '"';
}

void WriteRow(std::ostream& out, const DcmDictEntry& e) {
    char tags[64];
    std::snprintf(tags, sizeof tags, "0x%04x, 0x%04x, 0x%04x, 0x%04x", e.getGroup(), e.getElement(),
                  e.getUpperGroup(), e.getUpperElement());
    out << '{' << tags << ", " << static_cast<int>(e.getEVR()) << ", " << e.getVMMin() << ", "
        << e.getVMMax() << ", " << Literal(e.getTagName()) << ", "
        << Literal(e.getStandardVersion()) << ", " << Literal(e.getPrivateCreator()) << ", "
        << static_cast<int>(e.getGroupRangeRestriction()) << ", "
        << static_cast<int>(e.getElementRangeRestriction()) << "},\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_dictionary_table OUT\n";
        return 64;
    }
    unsetenv("DCMDICTPATH"); // the toolkit's default files, whatever the build's environment
    DcmDataDictionary dictionary(OFFalse, OFTrue);
    if (!dictionary.isDictionaryLoaded() || dictionary.numberOfEntries() == 0) {
        std::cerr << "make_dictionary_table: the toolkit's dictionary files could not be read\n";
        return 1;
    }
    std::ofstream out(argv[1]);
    out << "// Written by make_dictionary_table from the toolkit's dictionary files.\n";
    // The toolkit's own skeleton entries (group lengths, items) come too: adding them again
    // replaces each with its equal, in its place.
    for (auto it = dictionary.normalBegin(); it != dictionary.normalEnd(); ++it)
        WriteRow(out, **it);
    for (auto it = dictionary.repeatingBegin(); it != dictionary.repeatingEnd(); ++it)
        WriteRow(out, **it);
    out.close();
    if (!out) {
        std::cerr << "make_dictionary_table: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
