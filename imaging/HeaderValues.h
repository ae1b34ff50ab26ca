#pragma once

#include <dcmtk/dcmdata/dcitem.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

// Values of one item (a dataset or a directory record) as the series list reads them: nothing
// where the item lacks them or holds fewer or unreadable values.

inline std::string ReadUid(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    item.findAndGetOFString(tag, value);
    return std::string(value.c_str(), value.length());
}

inline std::optional<int> ReadInt(DcmItem& item, const DcmTagKey& tag) {
    Sint32 value = 0;
    if (item.findAndGetSint32(tag, value).bad())
        return std::nullopt;
    return value;
}

// The first N values of tag, each finite.
template <size_t N>
std::optional<std::array<double, N>> ReadDoubles(DcmItem* item, const DcmTagKey& tag) {
    if (!item)
        return std::nullopt;
    std::array<double, N> values{};
    for (size_t i = 0; i < N; ++i) {
        Float64 value = 0.0;
        if (item->findAndGetFloat64(tag, value, static_cast<unsigned long>(i)).bad() ||
            !std::isfinite(value))
            return std::nullopt;
        values[i] = value;
    }
    return values;
}
