/*
 * Reads the file from an offset to its end in one go, finds the fragment values between the item
 * headers and copies them end to end into one new fragment. FragmentValues yields views into the
 * read buffer, so nothing is copied until the item structure and the total size have passed.
 */
#include "imaging/JoinedFragments.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <algorithm>
#include <span>
#include <vector>

namespace {

// Goes from the last byte down, so the bytes 34 12 give 0x1234 on a host of either byte order.
Uint32 LittleEndian(const Uint8* bytes, int count) {
    Uint32 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The values of the items in data after the offset table, up to the sequence's delimiter; false
// where they are not items of defined length within data, or not items in all.
bool FragmentValues(std::span<const Uint8> data, uint64_t items,
                    std::vector<std::span<const Uint8>>& values) {
    uint64_t count = 0;
    size_t at = 0;
    for (; at + 8 <= data.size(); ++count) {
        const Uint32 tag = LittleEndian(&data[at], 2) << 16 | LittleEndian(&data[at + 2], 2);
        const Uint32 length = LittleEndian(&data[at + 4], 4);
        at += 8;
        // The delimiter ends the walk before count goes up, so it is not one of the items.
        if (tag == 0xFFFEE0DD)
            break;
        // at is never past the end here, so the subtraction cannot wrap. An undefined length,
        // 0xFFFFFFFF, exceeds what is left and is refused.
        if (tag != 0xFFFEE000 || length > data.size() - at)
            return false;
        // Item 0 is the offset table: it is counted but its value is left out, so 4 items give 3
        // values.
        if (count > 0)
            values.push_back(data.subspan(at, length));
        at += length;
    }
    return count == items;
}

// Pixel data of the undefined length that encapsulated data has, as the toolkit reads it.
class EncapsulatedPixelData : public DcmPixelData {
public:
    EncapsulatedPixelData(E_TransferSyntax xfer, DcmPixelSequence* sequence)
        : DcmPixelData(DcmTag(DCM_PixelData, EVR_OB)) {
        // The pixel data takes ownership of sequence here.
        putOriginalRepresentation(xfer, nullptr, sequence);
        setLengthField(DCM_UndefinedLength);
    }
};

} // namespace

std::unique_ptr<DcmPixelData> JoinedFragments(const platform::ReadOnlyFile& file, uint64_t offset,
                                              uint64_t items, E_TransferSyntax xfer) {
    // An offset at or past the end gives 0 rather than a huge wrapped size.
    const uint64_t available = file.Size() > offset ? file.Size() - offset : 0;
    if (available > kMaxJoinedBytes)
        return nullptr;
    std::vector<Uint8> data(available);
    if (file.ReadAt(data.data(), data.size(), offset) != static_cast<ptrdiff_t>(data.size()))
        return nullptr;
    // These views point into data, which must stay alive and unchanged until the copy below is
    // done.
    std::vector<std::span<const Uint8>> values;
    values.reserve(items);
    if (!FragmentValues(data, items, values))
        return nullptr;
    uint64_t total = 0;
    for (const std::span<const Uint8> value : values)
        total += value.size();
    if (total > kMaxJoinedBytes)
        return nullptr;
    auto fragment = std::make_unique<DcmPixelItem>(DCM_PixelItemTag);
    Uint8* joined = nullptr;
    // With no bytes to join, joined stays null and the fragment stays empty. The size limit keeps
    // total within Uint32.
    if (total > 0 && fragment->createUint8Array(static_cast<Uint32>(total), joined).bad())
        return nullptr;
    for (const std::span<const Uint8> value : values)
        joined = std::copy(value.begin(), value.end(), joined);
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    // The empty offset table has to go in first, as readers take the first item for it.
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
    sequence->insert(fragment.release());
    return std::make_unique<EncapsulatedPixelData>(xfer, sequence);
}
