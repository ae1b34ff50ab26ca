#include "imaging/FunctionalGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

namespace {

// The first item of macro in item index of the functional group sequence groups, when it holds
// value.
DcmItem* MacroIn(DcmDataset& dataset, const DcmTagKey& groups, Uint32 index, const DcmTagKey& macro,
                 const DcmTagKey& value) {
    DcmItem* group = nullptr;
    DcmItem* item = nullptr;
    if (index > static_cast<Uint32>(OFnumeric_limits<Sint32>::max()) ||
        dataset.findAndGetSequenceItem(groups, group, static_cast<int>(index)).bad() || !group ||
        group->findAndGetSequenceItem(macro, item, 0).bad() || !item ||
        !item->tagExistsWithValue(value))
        return nullptr;
    return item;
}

} // namespace

DcmItem* FrameMacro(DcmDataset& dataset, Uint32 frame, const DcmTagKey& macro,
                    const DcmTagKey& value) {
    if (DcmItem* item = MacroIn(dataset, DCM_PerFrameFunctionalGroupsSequence, frame, macro, value))
        return item;
    return MacroIn(dataset, DCM_SharedFunctionalGroupsSequence, 0, macro, value);
}
