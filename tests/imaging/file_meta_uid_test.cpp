/*
 * Checks that FileMetaInstanceUid finds the instance UID in the leading bytes of a DICOM file and
 * gives nullopt where it finds none. One test reads back a file written through the fixtures; the
 * other uses headers built by hand, Element encoding each element and MetaStart putting the
 * preamble before them.
 */
#include "imaging/FileMetaUid.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace std::string_literals;

namespace {

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A file's start: the preamble, "DICM", then the elements given (explicit VR little endian).
std::string MetaStart(const std::string& elements) {
    return std::string(128, '\0') + "DICM" + elements;
}

// Encodes one element of group 0002. Nothing is padded, so "1.2" gets the odd length 3.
std::string Element(uint16_t element, const char* vr, const std::string& value) {
    std::string bytes = {'\x02', '\x00', char(element & 0xff), char(element >> 8), vr[0], vr[1]};
    // In explicit VR, OB and SQ have two reserved bytes and a 4-byte length; UI and UL have a
    // 2-byte length straight after the VR.
    const bool longLength = std::string(vr) == "OB" || std::string(vr) == "SQ";
    if (longLength)
        bytes += std::string(2, '\0');
    // Low byte first: a length of 6 becomes 06 00.
    for (int i = 0; i < (longLength ? 4 : 2); ++i)
        bytes += char(value.size() >> (8 * i));
    return bytes + value;
}

} // namespace

// The UID the toolkit writes into a file's meta information is read back from its bytes.
TEST(FileMetaUid, ReadsTheUidTheToolkitWrote) {
    fixtures::TempDir dir;
    fixtures::ImageSpec spec = fixtures::Ct12Bit(2, 2, {1, 2, 3, 4});
    spec.attributes.emplace_back(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.9.7.42");
    fixtures::WriteFile(spec, dir.path() / "slice.dcm");
    const std::string bytes = Bytes(dir.path() / "slice.dcm");
    EXPECT_EQ(FileMetaInstanceUid(bytes), "1.2.826.0.1.3680043.9.7.42");
}

// The cuts count from 132, the preamble's 128 bytes plus "DICM": 132 + 10 keeps the UID's 8-byte
// header and 2 of its 6 value bytes, 132 + 5 ends inside a header.
TEST(FileMetaUid, RefusesWhatHoldsNoUid) {
    // The explicit count keeps the zero bytes, at which a plain literal would end.
    const std::string version = Element(0x0001, "OB", std::string("\0\1", 2));
    const std::string uid = Element(0x0003, "UI", std::string("1.2.3\0", 6));
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::string> uid;
    } cases[] = {
        {"group length, version, classes, UID",
         MetaStart(Element(0x0000, "UL", "abcd") + version + Element(0x0002, "UI", "1.2") + uid),
         "1.2.3"},
        {"no DICM", std::string(128, '\0') + "DICX" + uid, std::nullopt},
        {"shorter than the preamble", std::string(40, '\0'), std::nullopt},
        {"the dataset begins before it",
         MetaStart(version + "\x08\x00\x18\x00UI\x02\x00"s
                             "12"),
         std::nullopt},
        {"an element past it", MetaStart(version + Element(0x0010, "UI", "1.2.840.10008.1.2.1")),
         std::nullopt},
        {"a value beyond the bytes", MetaStart(uid).substr(0, 132 + 10), std::nullopt},
        {"undefined length", MetaStart(version + "\x02\x00\x02\x00SQ\0\0\xff\xff\xff\xff"s + uid),
         std::nullopt},
        {"a header cut short", MetaStart(version).substr(0, 132 + 5), std::nullopt},
        {"an empty UID", MetaStart(Element(0x0003, "UI", std::string("\0\0", 2))), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileMetaInstanceUid(c.bytes), c.uid) << c.what;
}
