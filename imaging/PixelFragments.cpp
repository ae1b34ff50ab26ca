#include "imaging/PixelFragments.h"

#include <dcmtk/dcmdata/dcxfer.h>

namespace {

const OFCondition kRleFragmentsNotFrames(OFM_dcmdata, 0xE1, OF_error,
                                         "RLE pixel data does not hold one fragment per frame");
const OFCondition kEmptyRleFragment(OFM_dcmdata, 0xF4, OF_error,
                                    "RLE pixel data holds an empty fragment");
const OFCondition kTooManyFragments(OFM_dcmdata, 0xE3, OF_error,
                                    "Pixel data split into more fragments than can be decoded");

// The fragments of the pixel data the toolkit read, without the offset table.
std::vector<DcmPixelItem*> Fragments(DcmDataset& dataset, DcmPixelData& compressed) {
    DcmPixelSequence* sequence = nullptr;
    if (compressed.getEncapsulatedRepresentation(dataset.getOriginalXfer(), nullptr, sequence)
            .bad() ||
        !sequence)
        return {};
    std::vector<DcmPixelItem*> items = PixelItems(*sequence);
    if (!items.empty())
        items.erase(items.begin());
    return items;
}

OFCondition CheckRle(const std::vector<DcmPixelItem*>& fragments, Uint32 frames) {
    if (frames > 1 && fragments.size() != frames)
        return kRleFragmentsNotFrames;
    for (DcmPixelItem* fragment : fragments)
        if (fragment->getLength() == 0)
            return kEmptyRleFragment;
    return EC_Normal;
}

} // namespace

std::vector<DcmPixelItem*> PixelItems(DcmPixelSequence& sequence) {
    std::vector<DcmPixelItem*> items;
    items.reserve(sequence.card());
    // nextInContainer moves on from the list's current item in one step when it is given that
    // item, which it is here.
    for (DcmObject* item = sequence.nextInContainer(nullptr); item;
         item = sequence.nextInContainer(item))
        items.push_back(static_cast<DcmPixelItem*>(item));
    return items;
}

std::span<const Uint8> FragmentBytes(DcmPixelItem& item) {
    Uint8* data = nullptr;
    if (item.getUint8Array(data).bad() || !data)
        return {};
    return {data, item.getLength()};
}

OFCondition CheckFragmentsForToolkit(DcmDataset& dataset, DcmPixelData& compressed, Uint32 frames) {
    const std::vector<DcmPixelItem*> fragments = Fragments(dataset, compressed);
    if (const OFCondition count = CheckFragmentCountForToolkit(fragments.size(), frames);
        count.bad())
        return count;
    return dataset.getOriginalXfer() == EXS_RLELossless ? CheckRle(fragments, frames) : EC_Normal;
}

OFCondition CheckFragmentCountForToolkit(uint64_t fragments, Uint32 frames) {
    return fragments > uint64_t{frames} + kMaxExtraFragments ? kTooManyFragments : EC_Normal;
}
