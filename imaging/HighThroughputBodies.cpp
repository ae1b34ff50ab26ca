#include "imaging/HighThroughputBodies.h"

#include <cstring>
#include <map>
#include <optional>

namespace {

constexpr uint8_t kCap = 0x50;
constexpr uint8_t kCod = 0x52;
constexpr uint8_t kSot = 0x90;
constexpr uint8_t kSop = 0x91;
constexpr uint8_t kEph = 0x92;
constexpr uint8_t kSod = 0x93;
// The bits of a COD segment's Scod that allow SOP marker segments and EPH markers.
constexpr uint8_t kSopAllowed = 0x02;
constexpr uint8_t kEphAllowed = 0x04;

// Which of the markers that may stand between packets the coding style of a tile allows.
struct PacketMarkers {
    bool sop = false;
    bool eph = false;
};

PacketMarkers MarkersOf(uint8_t scod) {
    return {(scod & kSopAllowed) != 0, (scod & kEphAllowed) != 0};
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : m_data(data) {}

    size_t Position() const { return m_position; }
    size_t Size() const { return m_data.size(); }

    std::optional<uint32_t> Read(size_t bytes) {
        if (m_data.size() - m_position < bytes)
            return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[m_position++];
        return value;
    }

    // The code of the marker at the current position (after its 0xFF).
    std::optional<uint8_t> Marker() {
        const std::optional<uint32_t> marker = Read(2);
        if (!marker || (*marker >> 8) != 0xFF)
            return std::nullopt;
        return static_cast<uint8_t>(*marker & 0xFF);
    }

    // Skips a marker segment's body, given after its marker; a COD segment's Scod is kept in
    // scod.
    bool SkipSegment(uint8_t marker, std::optional<uint8_t>& scod) {
        const size_t start = m_position;
        const std::optional<uint32_t> length = Read(2);
        if (!length || *length < 2 || m_data.size() - m_position < *length - 2)
            return false;
        if (marker == kCod && *length > 2)
            scod = m_data[m_position];
        m_position = start + *length;
        return true;
    }

    // Whether [begin, end) holds a marker code that the block decoder must not see: any but SOP
    // and EPH, and those two where the coding style does not allow them. An allowed SOP must be
    // a whole segment (its length is 4). Looks for each 0xFF with memchr, which reads the data
    // many bytes at a time.
    bool HoldsMarkerCode(size_t begin, size_t end, PacketMarkers allowed) const {
        const uint8_t* const last = m_data.data() + end - 1;
        for (const uint8_t* at = m_data.data() + begin; at < last; ++at) {
            at = static_cast<const uint8_t*>(std::memchr(at, 0xFF, static_cast<size_t>(last - at)));
            if (!at)
                return false;
            const bool sop =
                allowed.sop && at[1] == kSop && last - at >= 5 && at[2] == 0 && at[3] == 4;
            const bool eph = allowed.eph && at[1] == kEph;
            if (at[1] > 0x8F && !sop && !eph)
                return true;
        }
        return false;
    }

    void MoveTo(size_t position) { m_position = position; }

private:
    std::span<const uint8_t> m_data;
    size_t m_position = 0;
};

// What the main header tells: whether it holds a CAP marker (an HTJ2K codestream) and the
// packet markers its COD segment allows.
struct MainHeader {
    bool cap = false;
    PacketMarkers markers;
};

// Walks the main header up to the first SOT marker.
std::optional<MainHeader> ReadMainHeader(Reader& reader) {
    MainHeader header;
    std::optional<uint8_t> scod;
    while (true) {
        const size_t start = reader.Position();
        const std::optional<uint8_t> marker = reader.Marker();
        if (!marker)
            return std::nullopt;
        if (*marker == kSot) {
            reader.MoveTo(start);
            header.markers = MarkersOf(scod.value_or(0));
            return header;
        }
        header.cap = header.cap || *marker == kCap;
        if (!reader.SkipSegment(*marker, scod))
            return std::nullopt;
    }
}

// The coding style of the codestream and of each tile whose first tile-part overrides it.
struct CodingStyles {
    PacketMarkers main;
    std::map<uint32_t, PacketMarkers> tiles;

    PacketMarkers Of(uint32_t tile) const {
        const auto found = tiles.find(tile);
        return found == tiles.end() ? main : found->second;
    }
};

// Checks one tile-part from its SOT marker; moves to the next one. True when its data holds a
// marker code; nullopt when its structure cannot be followed or the codestream ended.
std::optional<bool> TilePartHoldsMarker(Reader& reader, CodingStyles& styles) {
    const size_t start = reader.Position();
    const std::optional<uint8_t> marker = reader.Marker();
    if (!marker || *marker != kSot)
        return std::nullopt;
    const std::optional<uint32_t> length = reader.Read(2);
    const std::optional<uint32_t> index = reader.Read(2);
    const std::optional<uint32_t> tilePartLength = reader.Read(4);
    if (!length || *length != 10 || !index || !tilePartLength || !reader.Read(2))
        return std::nullopt;
    // A tile-part of length 0 reaches to the EOC marker at the end of the codestream.
    const size_t end = *tilePartLength == 0 ? reader.Size() - 2 : start + *tilePartLength;
    if (end > reader.Size() || end < reader.Position())
        return std::nullopt;
    std::optional<uint8_t> scod;
    while (true) {
        const std::optional<uint8_t> headerMarker = reader.Marker();
        if (!headerMarker || reader.Position() > end)
            return std::nullopt;
        if (*headerMarker == kSod)
            break;
        if (!reader.SkipSegment(*headerMarker, scod))
            return std::nullopt;
    }
    if (scod)
        styles.tiles[*index] = MarkersOf(*scod);
    const bool holds = reader.HoldsMarkerCode(reader.Position(), end, styles.Of(*index));
    reader.MoveTo(end);
    return holds;
}

} // namespace

bool HighThroughputTileDataHoldsMarker(std::span<const uint8_t> data) {
    Reader reader(data);
    if (reader.Marker() != std::optional<uint8_t>(0x4F))
        return false;
    const std::optional<MainHeader> header = ReadMainHeader(reader);
    if (!header || !header->cap)
        return false;
    CodingStyles styles{header->markers, {}};
    while (reader.Size() - reader.Position() > 2) {
        const std::optional<bool> holds = TilePartHoldsMarker(reader, styles);
        if (!holds)
            return false;
        if (*holds)
            return true;
    }
    return false;
}
