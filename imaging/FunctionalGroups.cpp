#include "imaging/FunctionalGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

namespace {

// The item index of the functional group sequence groups, or null.
DcmItem* GroupOf(DcmDataset& dataset, const DcmTagKey& groups, Uint32 index) {
    DcmItem* group = nullptr;
    if (index > static_cast<Uint32>(OFnumeric_limits<Sint32>::max()) ||
        dataset.findAndGetSequenceItem(groups, group, static_cast<int>(index)).bad())
        return nullptr;
    return group;
}

// The first item of macro in item index of the functional group sequence groups, when it holds
// value.
DcmItem* MacroIn(DcmDataset& dataset, const DcmTagKey& groups, Uint32 index, const DcmTagKey& macro,
                 const DcmTagKey& value) {
    DcmItem* group = GroupOf(dataset, groups, index);
    DcmItem* item = nullptr;
    if (!group || group->findAndGetSequenceItem(macro, item, 0).bad() || !item ||
        !item->tagExistsWithValue(value))
        return nullptr;
    return item;
}

// The first item of a macro sequence in group that holds value, or null.
DcmItem* MacroHolding(DcmItem* group, const DcmTagKey& value) {
    for (unsigned long i = 0; group && i < group->card(); ++i) {
        auto* macro = dynamic_cast<DcmSequenceOfItems*>(group->getElement(i));
        DcmItem* item = macro && macro->card() > 0 ? macro->getItem(0) : nullptr;
        if (item && item->tagExistsWithValue(value))
            return item;
    }
    return nullptr;
}

} // namespace

DcmItem* FrameMacro(DcmDataset& dataset, Uint32 frame, const DcmTagKey& macro,
                    const DcmTagKey& value) {
    if (DcmItem* item = MacroIn(dataset, DCM_PerFrameFunctionalGroupsSequence, frame, macro, value))
        return item;
    return MacroIn(dataset, DCM_SharedFunctionalGroupsSequence, 0, macro, value);
}

GroupItem FrameGroupItem(DcmDataset& dataset, Uint32 frame, const DcmTagKey& value) {
    if (DcmItem* item =
            MacroHolding(GroupOf(dataset, DCM_PerFrameFunctionalGroupsSequence, frame), value))
        return {item, ValueSource::PerFrame};
    if (DcmItem* item =
            MacroHolding(GroupOf(dataset, DCM_SharedFunctionalGroupsSequence, 0), value))
        return {item, ValueSource::Shared};
    return {};
}
