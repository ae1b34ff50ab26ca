#include "imaging/DatasetExtent.h"

#include "imaging/ExplicitVr.h"
#include "imaging/WindowedFileStream.h"

#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

DatasetExtent::Verdict DatasetExtent::Check(bool complete) const {
    if (nestingDepth > kMaxSequenceNesting || inflatedBytes > kMaxInflatedBytes)
        return Verdict::TooDeepOrInflated;
    if (outOfOrder > kMaxElementsOutOfOrder)
        return Verdict::NotDicom;
    if (oddFragments > 0)
        return Verdict::OddFragment;
    // While a deflated dataset inflates, its size is not known yet: only the cap holds.
    const uint64_t bytes = deflated ? inflatedBytes : fileBytes;
    const uint64_t allowed = std::min(kMaxObjects, kFreeObjects + bytes / kBytesPerObject);
    if (objects > (complete || !deflated ? allowed : kMaxObjects))
        return Verdict::TooManyObjects;
    return Verdict::Within;
}

namespace {

constexpr Uint32 kUndefinedLength = 0xFFFFFFFF;
constexpr offile_off_t kNoEnd = -1;
constexpr offile_off_t kPreambleSize = 128;

struct Syntax {
    bool explicitVr = true;
    bool bigEndian = false;
};

struct Header {
    Uint16 group = 0;
    Uint16 element = 0;
    DcmEVR vr = EVR_UNKNOWN;
    Uint32 length = 0;
};

// What the toolkit keeps per item (or the dataset) while reading it: the last tag read, to count
// elements out of order, and the private creators, through which it finds a private element's VR
// in its dictionary.
struct ItemContext {
    Uint32 lastTag = 0;
    bool any = false;
    std::map<Uint32, std::string> creators; // (group << 8 | block) to the creator's name
};

// A sequence, an item or the fragments of compressed pixel data that the scan is inside: where
// it ends in the stream (kNoEnd until its delimiter), and the syntax to return to after it.
struct Open {
    enum Kind { Sequence, Item, Fragments } kind;
    offile_off_t end;
    Syntax outer;
    ItemContext item; // for items
    // For fragments: how many items were read (the offset table first), and whether the last
    // one had an odd length.
    uint64_t fragments = 0;
    bool lastOdd = false;
};

class Scanner {
public:
    Scanner(SharedFile file, WindowCache* cache) : m_file(std::move(file)), m_cache(cache) {}

    DatasetExtent Scan() {
        m_extent.fileBytes = m_file->Size();
        if (!OpenAt(0))
            return m_extent;
        char preamble[kPreambleSize + 4];
        const bool prefixed = Read(reinterpret_cast<Uint8*>(preamble), sizeof preamble) &&
                              std::memcmp(preamble + kPreambleSize, "DICM", 4) == 0;
        if (!prefixed && !MoveBackTo(0))
            return m_extent;
        m_syntax = GuessSyntax();
        m_inMeta = true;
        Walk();
        return m_extent;
    }

private:
    bool OpenAt(offile_off_t offset) {
        m_stream = std::make_unique<WindowedFileStream>(m_file, offset, m_cache);
        m_base = offset;
        m_buffered = 0;
        m_next = 0;
        return m_stream->good();
    }

    // The syntax that the first element's header suggests, as the toolkit detects it: explicit
    // when a VR follows the tag, big endian when the group reads smaller that way.
    Syntax GuessSyntax() {
        Uint8 bytes[6] = {};
        const offile_off_t at = Position();
        const bool peeked = Read(bytes, sizeof bytes);
        if (!MoveBackTo(at) || !peeked)
            return {};
        const auto letter = [](Uint8 c) { return c >= 'A' && c <= 'Z'; };
        const unsigned little = bytes[0] | (bytes[1] << 8);
        const unsigned big = (bytes[0] << 8) | bytes[1];
        return {letter(bytes[4]) && letter(bytes[5]), big < little};
    }

    offile_off_t Position() const {
        return m_base + m_stream->tell() - static_cast<offile_off_t>(m_buffered - m_next);
    }

    bool Read(Uint8* bytes, size_t size) {
        while (size > 0) {
            if (m_next == m_buffered && !Refill())
                return false;
            const size_t taken = std::min(size, m_buffered - m_next);
            std::memcpy(bytes, m_buffer + m_next, taken);
            m_next += taken;
            bytes += taken;
            size -= taken;
        }
        return true;
    }

    // The stream reads the file in windows that start small after a skip and grow while the
    // reading runs on; a refill takes a small piece of the window, so that after a skip the
    // stream reads no more than the next header needs.
    bool Refill() {
        m_next = 0;
        m_buffered = static_cast<size_t>(std::max<offile_off_t>(
            0, m_stream->read(m_buffer, static_cast<offile_off_t>(sizeof m_buffer))));
        return m_buffered > 0;
    }

    bool ReadNumber(Uint32& value, int size) {
        Uint8 bytes[4];
        if (!Read(bytes, size_t(size)))
            return false;
        value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | bytes[m_syntax.bigEndian ? i : size - 1 - i];
        return true;
    }

    bool ReadHeader(Header& header) {
        Uint32 group = 0, element = 0;
        if (!ReadNumber(group, 2) || !ReadNumber(element, 2))
            return false;
        header.group = static_cast<Uint16>(group);
        header.element = static_cast<Uint16>(element);
        if (header.group == 0xFFFE || !m_syntax.explicitVr) {
            header.vr =
                header.group == 0xFFFE ? EVR_na : DictionaryVr(header.group, header.element);
            return ReadNumber(header.length, 4);
        }
        Uint8 name[2] = {};
        if (!Read(name, 2))
            return false;
        const VrTraits traits = ExplicitVr(name);
        header.vr = traits.vr;
        if (!traits.longLength)
            return ReadNumber(header.length, 2);
        Uint8 reserved[2];
        return Read(reserved, 2) && ReadNumber(header.length, 4);
    }

    bool Skip(Uint32 length) {
        if (m_deflated && length != kUndefinedLength)
            m_extent.inflatedBytes += length;
        if (length == kUndefinedLength)
            return false;
        const size_t inBuffer = std::min<size_t>(length, m_buffered - m_next);
        m_next += inBuffer;
        const auto rest = static_cast<offile_off_t>(length - inBuffer);
        return rest == 0 || m_stream->skip(rest) == rest;
    }

    void Push(Open::Kind kind, Uint32 length) {
        const offile_off_t end = length == kUndefinedLength ? kNoEnd : Position() + length;
        m_open.push_back({kind, end, m_syntax, {}, 0, false});
        if (kind == Open::Sequence) {
            ++m_depth;
            m_extent.nestingDepth = std::max(m_extent.nestingDepth, m_depth);
        }
    }

    void Pop() {
        if (m_open.back().kind == Open::Sequence)
            --m_depth;
        m_syntax = m_open.back().outer;
        m_open.pop_back();
    }

    // Closes what the delimiter ends: everything up to and including the innermost of kind.
    void CloseThrough(Open::Kind kind) {
        while (!m_open.empty()) {
            const bool last = m_open.back().kind == kind ||
                              (kind == Open::Sequence && m_open.back().kind == Open::Fragments);
            Pop();
            if (last)
                return;
        }
    }

    void CloseEnded() {
        while (!m_open.empty() && m_open.back().end != kNoEnd && Position() >= m_open.back().end)
            Pop();
    }

    // The file meta information ends at the first element of another group outside any
    // sequence; the dataset then starts over in the syntax the meta information names.
    bool LeaveMeta(offile_off_t datasetStart) {
        m_inMeta = false;
        // Without a transfer syntax (or with one it does not know) the toolkit detects it.
        const DcmXfer xfer(m_transferSyntax.c_str());
        const bool known = !m_transferSyntax.empty() && xfer.getXfer() != EXS_Unknown;
        m_deflated = known && xfer.getStreamCompression() != ESC_none;
        m_extent.deflated = m_deflated;
        // A deflated dataset needs a stream of its own to inflate from its first byte.
        if (!(m_deflated ? OpenAt(datasetStart) : MoveBackTo(datasetStart)))
            return false;
        if (!known) {
            m_syntax = GuessSyntax();
            return true;
        }
        m_syntax = {xfer.isExplicitVR() == OFTrue, xfer.getByteOrder() == EBO_BigEndian};
        return !m_deflated ||
               m_stream->installCompressionFilter(xfer.getStreamCompression()).good();
    }

    // Goes back to an earlier position: within the read-ahead buffer when it still holds it,
    // else by a new stream over the file from there.
    bool MoveBackTo(offile_off_t position) {
        const offile_off_t back = Position() - position;
        if (back >= 0 && static_cast<size_t>(back) <= m_next) {
            m_next -= static_cast<size_t>(back);
            return true;
        }
        return OpenAt(position);
    }

    // A short text value, without its trailing padding; longer values are skipped.
    bool ReadText(Uint32 length, std::string& text) {
        if (length > 256)
            return Skip(length);
        std::vector<Uint8> value(length);
        if (!Read(value.data(), length))
            return false;
        if (m_deflated)
            m_extent.inflatedBytes += length;
        text.assign(value.begin(), value.end());
        while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
            text.pop_back();
        return true;
    }

    // The item whose elements are being read: the innermost open item, or the dataset.
    ItemContext& CurrentItem() {
        for (auto open = m_open.rbegin(); open != m_open.rend(); ++open)
            if (open->kind == Open::Item)
                return open->item;
        return m_dataset;
    }

    static bool IsPrivateCreator(const Header& header) {
        return (header.group & 1) && header.element >= 0x0010 && header.element <= 0x00FF;
    }

    // The VR the toolkit's dictionary gives an implicit VR element, private ones through the
    // creator of their block in the current item.
    DcmEVR DictionaryVr(Uint16 group, Uint16 element) {
        const DcmTagKey key(group, element);
        if ((group & 1) && element >= 0x1000) {
            const auto& creators = CurrentItem().creators;
            const auto creator = creators.find(Uint32{group} << 8 | (element >> 8));
            if (creator != creators.end())
                return DcmTag(key, creator->second.c_str()).getEVR();
        }
        return DcmTag(key).getEVR();
    }

    // Counts an element whose tag does not follow the one before it in its item.
    void Order(const Header& header) {
        ItemContext& item = CurrentItem();
        const Uint32 tag = Uint32{header.group} << 16 | header.element;
        if (item.any && tag <= item.lastTag)
            ++m_extent.outOfOrder;
        item.lastTag = tag;
        item.any = true;
    }

    bool Element(const Header& header) {
        const bool fragments =
            header.length == kUndefinedLength && header.group == 0x7FE0 && header.element == 0x0010;
        if (fragments) {
            if (m_open.empty())
                m_extent.pixelItemsAt = static_cast<uint64_t>(Position());
            Push(Open::Fragments, header.length);
            return true;
        }
        // Undefined lengths other than pixel data are read as sequences; an unknown VR so read
        // holds implicit little endian content.
        if (header.vr == EVR_SQ || header.length == kUndefinedLength) {
            Push(Open::Sequence, header.length);
            if (header.vr == EVR_UN)
                m_syntax = {false, false};
            return true;
        }
        if (m_inMeta && header.group == 0x0002 && header.element == 0x0010)
            return ReadText(header.length, m_transferSyntax);
        if (m_inMeta && header.group == 0x0002 && header.element == 0x0000 && header.length == 4)
            return ReadMetaGroupLength();
        if (IsPrivateCreator(header)) {
            std::string creator;
            if (!ReadText(header.length, creator))
                return false;
            CurrentItem().creators[Uint32{header.group} << 8 | header.element] = creator;
            return true;
        }
        return Skip(header.length);
    }

    bool Delimitation(const Header& header) {
        if (header.element == 0xE000) {
            // Items open only inside a sequence, so that what is open stays within twice the
            // nesting limit; fragments and stray items are skipped.
            if (!m_open.empty() && m_open.back().kind == Open::Fragments)
                return Fragment(header.length);
            if (m_open.empty() || m_open.back().kind != Open::Sequence)
                return Skip(header.length);
            Push(Open::Item, header.length);
        } else if (header.element == 0xE00D) {
            CloseThrough(Open::Item);
        } else if (header.element == 0xE0DD) {
            CloseThrough(Open::Sequence);
        }
        return true;
    }

    // Skips a pixel data fragment (the offset table first), counting an odd one before it.
    bool Fragment(Uint32 length) {
        Open& fragments = m_open.back();
        if (fragments.fragments > 1 && fragments.lastOdd)
            ++m_extent.oddFragments;
        ++fragments.fragments;
        fragments.lastOdd = length % 2 != 0;
        if (m_open.size() == 1)
            m_extent.pixelItems = fragments.fragments;
        return Skip(length);
    }

    // The meta information's group length, where it has one, says where the dataset begins.
    bool ReadMetaGroupLength() {
        Uint32 length = 0;
        if (!ReadNumber(length, 4))
            return false;
        m_metaEnd = Position() + length;
        return true;
    }

    bool MetaEndsAt(offile_off_t start, const Header& header) const {
        if (!m_inMeta || !m_open.empty())
            return false;
        return m_metaEnd != kNoEnd ? start >= m_metaEnd : header.group != 0x0002;
    }

    void Walk() {
        while (m_extent.Check(false) == DatasetExtent::Verdict::Within) {
            CloseEnded();
            const offile_off_t start = Position();
            Header header;
            if (!ReadHeader(header))
                return;
            if (MetaEndsAt(start, header)) {
                if (!LeaveMeta(start))
                    return;
                continue;
            }
            if (m_deflated)
                m_extent.inflatedBytes += static_cast<uint64_t>(Position() - start);
            if (header.group != 0xFFFE || header.element == 0xE000)
                ++m_extent.objects;
            if (header.group != 0xFFFE && !m_inMeta)
                Order(header);
            const bool going = header.group == 0xFFFE ? Delimitation(header) : Element(header);
            if (!going)
                return;
        }
    }

    SharedFile m_file;
    WindowCache* m_cache;
    std::unique_ptr<WindowedFileStream> m_stream;
    Uint8 m_buffer[256];
    size_t m_buffered = 0;
    size_t m_next = 0;
    offile_off_t m_base = 0;
    Syntax m_syntax;
    bool m_inMeta = false;
    bool m_deflated = false;
    std::string m_transferSyntax;
    std::vector<Open> m_open;
    ItemContext m_dataset;
    offile_off_t m_metaEnd = kNoEnd;
    int m_depth = 0;
    DatasetExtent m_extent;
};

} // namespace

DatasetExtent MeasureDatasetExtent(const SharedFile& file, WindowCache* cache) {
    return Scanner(file, cache).Scan();
}
