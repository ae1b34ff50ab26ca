#include "imaging/CompiledDictionary.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dcdicent.h"
#include "dcmtk/dcmdata/dcdict.h"

#include <cstdlib>

namespace {

// One entry of the toolkit's dictionary, as make_dictionary_table writes it.
struct DictionaryRow {
    Uint16 group, element, upperGroup, upperElement;
    int vr, vmMin, vmMax;
    const char* name;
    const char* version;
    const char* creator;
    int groupRestriction, elementRestriction;
};

// Normal entries first, then the repeating ones in the order the toolkit's list keeps them
// (narrower ranges before the wider ones that contain them), so that each is added at the end.
constexpr DictionaryRow kRows[] = {
#include "imaging/DictionaryTable.inc"
};

void AddRows(DcmDataDictionary& dictionary) {
    for (const DictionaryRow& row : kRows) {
        // The strings are the table's, referenced rather than copied.
        auto* entry = new DcmDictEntry(row.group, row.element, row.upperGroup, row.upperElement,
                                       DcmVR(static_cast<DcmEVR>(row.vr)), row.name, row.vmMin,
                                       row.vmMax, row.version, OFFalse, row.creator);
        entry->setGroupRangeRestriction(static_cast<DcmDictRangeRestriction>(row.groupRestriction));
        entry->setElementRangeRestriction(
            static_cast<DcmDictRangeRestriction>(row.elementRestriction));
        dictionary.addEntry(entry);
    }
}

// Runs before main, while the process has one thread, so that setting the environment races
// with no reader. The toolkit creates its dictionary at the first lock and reads the files of
// DCMDICTPATH then; a list of no files (":") makes it read none and count the dictionary as
// loaded, and the table fills it.
DictionarySource InstallDictionary() {
    const char* userPath = std::getenv("DCMDICTPATH");
    if (userPath && *userPath)
        return DictionarySource::UserFiles;
    setenv("DCMDICTPATH", ":", 1);
    DcmDataDictionary& dictionary = dcmDataDict.wrlock();
    unsetenv("DCMDICTPATH");
    AddRows(dictionary);
    dcmDataDict.wrunlock();
    return DictionarySource::Compiled;
}

const DictionarySource kSource = InstallDictionary();

} // namespace

DictionarySource ToolkitDictionarySource() {
    return kSource;
}
