#include "imaging/FileMetaUid.h"

#include "imaging/ExplicitVr.h"

#include <cstdint>
#include <cstring>

// The file meta information is explicit VR little endian whatever the dataset's syntax, after a
// preamble of 128 bytes and "DICM", its elements in ascending order in group 0002; the UID is its
// fourth element at most. It is read here rather than through the toolkit, whose reader takes the
// whole group and reads a sequence in it recursively: this runs on every part a server sends,
// before anything has measured it, and needs one value near its start.
namespace {

constexpr size_t kPreamble = 128;

uint32_t LittleEndian(std::span<const char> bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

std::optional<std::string> FileMetaInstanceUid(std::span<const char> file) {
    if (file.size() < kPreamble + 4 || std::memcmp(file.data() + kPreamble, "DICM", 4) != 0)
        return std::nullopt;
    size_t at = kPreamble + 4;
    while (file.size() - at >= 8) {
        if (LittleEndian(file, at, 2) != 0x0002)
            return std::nullopt; // the group ended without it
        const uint32_t element = LittleEndian(file, at + 2, 2);
        const bool longLength =
            ExplicitVr(reinterpret_cast<const Uint8*>(file.data() + at + 4)).longLength;
        const size_t valueAt = at + (longLength ? 12 : 8);
        if (element > 0x0003 || valueAt > file.size())
            return std::nullopt;
        const size_t length = LittleEndian(file, longLength ? at + 8 : at + 6, longLength ? 4 : 2);
        if (length > file.size() - valueAt)
            return std::nullopt; // beyond the bytes, or of undefined length
        if (element == 0x0003) {
            std::string uid(file.data() + valueAt, length);
            while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' '))
                uid.pop_back(); // a UI value is padded to an even length
            return uid.empty() ? std::nullopt : std::optional(uid);
        }
        at = valueAt + length;
    }
    return std::nullopt;
}
