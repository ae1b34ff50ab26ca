#include "imaging/HighThroughputBodies.h"

#include <cstring>
#include <optional>

namespace {

constexpr uint8_t kCap = 0x50;
constexpr uint8_t kSot = 0x90;
constexpr uint8_t kSop = 0x91;
constexpr uint8_t kEph = 0x92;
constexpr uint8_t kSod = 0x93;
constexpr uint8_t kEoc = 0xD9;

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

    // Skips a marker segment's body, given after its marker.
    bool SkipSegment() {
        const std::optional<uint32_t> length = Read(2);
        if (!length || *length < 2 || m_data.size() - m_position < *length - 2)
            return false;
        m_position += *length - 2;
        return true;
    }

    // Looks for each 0xFF with memchr, which reads the data many bytes at a time.
    bool HoldsMarkerCode(size_t begin, size_t end) const {
        const uint8_t* const last = m_data.data() + end - 1;
        for (const uint8_t* at = m_data.data() + begin; at < last; ++at) {
            at = static_cast<const uint8_t*>(std::memchr(at, 0xFF, static_cast<size_t>(last - at)));
            if (!at)
                return false;
            if (at[1] > 0x8F && at[1] != kSop && at[1] != kEph)
                return true;
        }
        return false;
    }

    void MoveTo(size_t position) { m_position = position; }

private:
    std::span<const uint8_t> m_data;
    size_t m_position = 0;
};

// Walks the main header up to the first SOT marker; true when it holds a CAP marker.
std::optional<bool> MainHeaderHasCap(Reader& reader) {
    bool cap = false;
    while (true) {
        const size_t start = reader.Position();
        const std::optional<uint8_t> marker = reader.Marker();
        if (!marker)
            return std::nullopt;
        if (*marker == kSot) {
            reader.MoveTo(start);
            return cap;
        }
        cap = cap || *marker == kCap;
        if (!reader.SkipSegment())
            return std::nullopt;
    }
}

// Checks one tile-part from its SOT marker; moves to the next one. True when its data holds a
// marker code; nullopt when its structure cannot be followed or the codestream ended.
std::optional<bool> TilePartHoldsMarker(Reader& reader) {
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
    while (true) {
        const std::optional<uint8_t> headerMarker = reader.Marker();
        if (!headerMarker || reader.Position() > end)
            return std::nullopt;
        if (*headerMarker == kSod)
            break;
        if (!reader.SkipSegment())
            return std::nullopt;
    }
    const bool holds = reader.HoldsMarkerCode(reader.Position(), end);
    reader.MoveTo(end);
    return holds;
}

} // namespace

bool HighThroughputTileDataHoldsMarker(std::span<const uint8_t> data) {
    Reader reader(data);
    if (reader.Marker() != std::optional<uint8_t>(0x4F))
        return false;
    const std::optional<bool> cap = MainHeaderHasCap(reader);
    if (!cap || !*cap)
        return false;
    while (reader.Size() - reader.Position() > 2) {
        const std::optional<bool> holds = TilePartHoldsMarker(reader);
        if (!holds)
            return false;
        if (*holds)
            return true;
    }
    return false;
}
