#include "imaging/SegmentedPalette.h"

#include <cmath>

// The toolkit reads only the plain palette tables and ignores segmented ones, so they are
// expanded here. Every step checks its bounds, the table never grows past `entries`, and the
// segments visited never exceed the data's words plus `entries` (indirect segments may copy
// empty segments many times over), so hostile data can neither overrun nor hang.
namespace {

enum Opcode : uint16_t { kDiscrete = 0, kLinear = 1, kIndirect = 2 };

class Expansion {
public:
    Expansion(std::span<const uint16_t> segments, size_t entries)
        : m_segments(segments), m_entries(entries), m_budget(segments.size() + entries) {
        m_table.reserve(entries);
    }

    // Expands the segments from word `at` on, `count` of them or all up to the end when count
    // is empty. Indirect segments may only appear at the top level.
    bool Segments(size_t at, std::optional<size_t> count, bool topLevel) {
        for (size_t done = 0; count ? done < *count : at < m_segments.size(); ++done) {
            if (!Segment(at, topLevel))
                return false;
        }
        return true;
    }

    std::vector<uint16_t> Take() { return std::move(m_table); }

private:
    // Expands the one segment at word `at` and moves `at` past it.
    bool Segment(size_t& at, bool topLevel) {
        if (at + 2 > m_segments.size() || m_budget-- == 0)
            return false;
        const uint16_t opcode = m_segments[at];
        const size_t length = m_segments[at + 1];
        switch (opcode) {
        case kDiscrete:
            if (at + 2 + length > m_segments.size() || !Room(length))
                return false;
            m_table.insert(m_table.end(), m_segments.begin() + static_cast<ptrdiff_t>(at + 2),
                           m_segments.begin() + static_cast<ptrdiff_t>(at + 2 + length));
            at += 2 + length;
            return true;
        case kLinear:
            if (at + 3 > m_segments.size() || m_table.empty() || !Room(length))
                return false;
            Line(m_table.back(), m_segments[at + 2], length);
            at += 3;
            return true;
        case kIndirect: {
            if (!topLevel || at + 4 > m_segments.size())
                return false;
            // The offset counts bytes from the start of the data, low word first.
            const uint32_t byteOffset = uint32_t{m_segments[at + 2]} | uint32_t{m_segments[at + 3]}
                                                                           << 16;
            at += 4;
            return byteOffset % 2 == 0 && byteOffset / 2 < m_segments.size() &&
                   Segments(byteOffset / 2, length, false);
        }
        default:
            return false;
        }
    }

    bool Room(size_t length) const { return length <= m_entries - m_table.size(); }

    // The `length` values after `from` on the straight line to `to`, `to` being the last.
    void Line(uint16_t from, uint16_t to, size_t length) {
        if (length == 0)
            return;
        const double step = (static_cast<double>(to) - from) / static_cast<double>(length);
        for (size_t i = 1; i <= length; ++i)
            m_table.push_back(
                static_cast<uint16_t>(std::lround(from + step * static_cast<double>(i))));
    }

    std::span<const uint16_t> m_segments;
    size_t m_entries;
    size_t m_budget;
    std::vector<uint16_t> m_table;
};

} // namespace

std::optional<std::vector<uint16_t>> ExpandSegmentedPalette(std::span<const uint16_t> segments,
                                                            size_t entries) {
    Expansion expansion(segments, entries);
    if (!expansion.Segments(0, std::nullopt, true))
        return std::nullopt;
    std::vector<uint16_t> table = expansion.Take();
    if (table.size() != entries)
        return std::nullopt;
    return table;
}
