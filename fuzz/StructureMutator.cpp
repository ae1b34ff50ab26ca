#include "fuzz/StructureMutator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPreamble = 132; // 128 bytes and "DICM"

struct Element {
    size_t at;       // where the header begins
    size_t lengthAt; // where its length field begins
    int lengthSize;  // 2 or 4
    bool explicitVr;
    uint16_t group;
    uint16_t element;
};

uint32_t Get(const uint8_t* data, size_t at, int size) {
    uint32_t value = 0;
    for (int b = size - 1; b >= 0; --b)
        value = (value << 8) | data[at + size_t(b)];
    return value;
}

void Put(uint8_t* data, size_t at, uint32_t value, int size) {
    for (int b = 0; b < size; ++b)
        data[at + size_t(b)] = static_cast<uint8_t>(value >> (8 * b));
}

bool IsVrLetter(uint8_t c) {
    return c >= 'A' && c <= 'Z';
}

bool LongLengthVr(const uint8_t* vr) {
    static const char* const kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                        "SV", "UC", "UN", "UR", "UT", "UV"};
    return std::any_of(std::begin(kLong), std::end(kLong),
                       [&](const char* name) { return vr[0] == name[0] && vr[1] == name[1]; });
}

// The element headers of the file, walking values of defined length and stepping into
// sequences, items and fragments of undefined length.
std::vector<Element> Elements(const uint8_t* data, size_t size) {
    std::vector<Element> elements;
    size_t at = size > kPreamble && std::memcmp(data + 128, "DICM", 4) == 0 ? kPreamble : 0;
    while (at + 8 <= size && elements.size() < 100000) {
        Element e{at, 0, 4, false, uint16_t(Get(data, at, 2)), uint16_t(Get(data, at + 2, 2))};
        if (e.group != 0xFFFE && IsVrLetter(data[at + 4]) && IsVrLetter(data[at + 5])) {
            e.explicitVr = true;
            const bool longLength = LongLengthVr(data + at + 4);
            e.lengthAt = at + (longLength ? 8 : 6);
            e.lengthSize = longLength ? 4 : 2;
        } else {
            e.lengthAt = at + 4;
        }
        if (e.lengthAt + size_t(e.lengthSize) > size)
            break;
        elements.push_back(e);
        const uint32_t length = Get(data, e.lengthAt, e.lengthSize);
        size_t next = e.lengthAt + size_t(e.lengthSize);
        const bool opens = length == 0xFFFFFFFF ||
                           (e.explicitVr && data[at + 4] == 'S' && data[at + 5] == 'Q') ||
                           (e.group == 0xFFFE && e.element == 0xE000 && !e.explicitVr &&
                            length > 8 && elements.size() > 1);
        if (!opens && e.group != 0xFFFE)
            next += length;
        if (next > size || next <= at)
            break;
        at = next;
    }
    return elements;
}

// Replaces count bytes at at by bytes, within maxSize.
size_t Splice(uint8_t* data, size_t size, size_t maxSize, size_t at, size_t count,
              const std::string& bytes) {
    if (size - count + bytes.size() > maxSize)
        return size;
    std::memmove(data + at + bytes.size(), data + at + count, size - at - count);
    std::memcpy(data + at, bytes.data(), bytes.size());
    return size - count + bytes.size();
}

std::string Header(uint16_t group, uint16_t element, const char* vr, uint32_t length) {
    std::string bytes(4, '\0');
    Put(reinterpret_cast<uint8_t*>(bytes.data()), 0, group, 2);
    Put(reinterpret_cast<uint8_t*>(bytes.data()), 2, element, 2);
    if (vr) {
        bytes += vr;
        bytes += std::string(2, '\0');
    }
    std::string len(4, '\0');
    Put(reinterpret_cast<uint8_t*>(len.data()), 0, length, 4);
    return bytes + len;
}

const std::array<const char*, 14> kSyntaxes = {"1.2.840.10008.1.2",
                                               "1.2.840.10008.1.2.1",
                                               "1.2.840.10008.1.2.2",
                                               "1.2.840.10008.1.2.1.99",
                                               "1.2.840.10008.1.2.4.70",
                                               "1.2.840.10008.1.2.4.57",
                                               "1.2.840.10008.1.2.4.80",
                                               "1.2.840.10008.1.2.4.90",
                                               "1.2.840.10008.1.2.4.91",
                                               "1.2.840.10008.1.2.5",
                                               "1.2.840.10008.1.2.4.50",
                                               "1.2.840.10008.1.2.4.201",
                                               "",
                                               "1.2.3.4.5.6.7.8.9"};

const std::array<const char*, 12> kVrs = {"SQ", "UN", "OB", "OW", "US", "UL",
                                          "LO", "UI", "IS", "XX", "UT", "\0\0"};

const std::array<uint32_t, 9> kLengths = {0,          1,          2,      0xFFFFFFFF, 0xFFFFFFFE,
                                          0x7FFFFFFF, 0x00010000, 0xFFFF, 8};

// Sets the value of the first element with the tag to text, when its length allows.
size_t SetText(uint8_t* data, size_t size, size_t maxSize, const std::vector<Element>& elements,
               uint16_t group, uint16_t element, std::string text) {
    for (const Element& e : elements) {
        if (e.group != group || e.element != element)
            continue;
        if (text.size() % 2)
            text += group == 0x0002 ? '\0' : ' ';
        const size_t valueAt = e.lengthAt + size_t(e.lengthSize);
        const uint32_t old = Get(data, e.lengthAt, e.lengthSize);
        if (old == 0xFFFFFFFF || valueAt + old > size)
            return size;
        Put(data, e.lengthAt, uint32_t(text.size()), e.lengthSize);
        return Splice(data, size, maxSize, valueAt, old, text);
    }
    return size;
}

} // namespace

size_t MutateStructure(uint8_t* data, size_t size, size_t maxSize, std::mt19937& random) {
    const std::vector<Element> elements = Elements(data, size);
    if (elements.empty())
        return 0;
    const auto pick = [&](size_t n) {
        return std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    const Element& e = elements[pick(elements.size())];
    switch (pick(10)) {
    case 0: { // a length
        const uint32_t old = Get(data, e.lengthAt, e.lengthSize);
        const uint32_t lengths[] = {kLengths[pick(kLengths.size())], old + 1, old - 1, old * 2,
                                    old / 2};
        Put(data, e.lengthAt, lengths[pick(5)], e.lengthSize);
        return size;
    }
    case 1: // a VR
        if (e.explicitVr)
            std::memcpy(data + e.at + 4, kVrs[pick(kVrs.size())], 2);
        return size;
    case 2: { // a tag: another element of the group, a private one, a delimiter, pixel data
        const uint16_t tags[][2] = {{e.group, uint16_t(random())},
                                    {uint16_t(e.group | 1), 0x1000},
                                    {0xFFFE, 0xE000},
                                    {0xFFFE, 0xE00D},
                                    {0xFFFE, 0xE0DD},
                                    {0x7FE0, 0x0010},
                                    {0x0002, 0x0010},
                                    {0x0000, 0x0000}};
        const auto& tag = tags[pick(std::size(tags))];
        Put(data, e.at, tag[0], 2);
        Put(data, e.at + 2, tag[1], 2);
        return size;
    }
    case 3: { // sequences of undefined length nested around the element
        const size_t depth = 1 + pick(std::min<size_t>(300, (maxSize - size) / 32 + 1));
        std::string open, close;
        for (size_t level = 0; level < depth; ++level) {
            open += Header(0x0008, 0x1140, e.explicitVr ? "SQ" : nullptr, 0xFFFFFFFF) +
                    Header(0xFFFE, 0xE000, nullptr, 0xFFFFFFFF);
            close += Header(0xFFFE, 0xE00D, nullptr, 0) + Header(0xFFFE, 0xE0DD, nullptr, 0);
        }
        const size_t end = &e == &elements.back() ? size : (&e + 1)->at;
        size = Splice(data, size, maxSize, end, 0, close);
        return Splice(data, size, maxSize, e.at, 0, open);
    }
    case 4: // an item or sequence delimiter put in
        return Splice(data, size, maxSize, e.at, 0,
                      Header(0xFFFE, pick(2) ? 0xE00D : 0xE0DD, nullptr, 0));
    case 5: { // an element taken out (delimiters included)
        const size_t end = &e == &elements.back() ? size : (&e + 1)->at;
        return Splice(data, size, maxSize, e.at, end - e.at, {});
    }
    case 6:
        return SetText(data, size, maxSize, elements, 0x0002, 0x0010,
                       kSyntaxes[pick(kSyntaxes.size())]);
    case 7: { // Samples per Pixel
        const uint16_t values[] = {0, 1, 3, 4, 65535};
        for (const Element& s : elements)
            if (s.group == 0x0028 && s.element == 0x0002 && s.lengthSize == 2 &&
                s.lengthAt + 4 <= size)
                Put(data, s.lengthAt + 2, values[pick(std::size(values))], 2);
        return size;
    }
    case 8: { // Number of Frames
        const char* const frames[] = {"0",  "1",    "2",          "3",
                                      "-1", "4000", "2147483647", "99999999999"};
        return SetText(data, size, maxSize, elements, 0x0028, 0x0008,
                       frames[pick(std::size(frames))]);
    }
    default: { // an element repeated
        const size_t end = &e == &elements.back() ? size : (&e + 1)->at;
        const std::string copy(reinterpret_cast<const char*>(data + e.at), end - e.at);
        std::string repeated;
        for (size_t times = 1 + pick(16); times > 0 && repeated.size() < 65536; --times)
            repeated += copy;
        return Splice(data, size, maxSize, end, 0, repeated);
    }
    }
}
