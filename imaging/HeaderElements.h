#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One element of a file as the header window lists it: its tag, VR, name from the toolkit's
// dictionary and value in words. Text values are decoded with the file's character set as the
// overlay texts are (cut to the same length); numbers are listed up to kListedValues values;
// bulk data (OB, OW, UN and the like, the pixel data among them) is given as its size. A
// sequence holds its items, each item its elements.
struct HeaderElement {
    uint16_t group = 0;
    uint16_t element = 0;
    std::string vr;   // empty for an item
    std::string name; // "Item 1", ... for an item
    std::wstring value;
    std::vector<HeaderElement> children;
};

inline constexpr unsigned long kListedValues = 32;

// The file's meta header, then its dataset, or a reason in words when it is not read.
struct HeaderListing {
    std::vector<HeaderElement> elements;
    std::string reason;
};

// Reads every element of the file at path as a load reads it: opened once, walked before the
// parse, parsed on the load's worker with values above 4 KiB left on disk, so a hostile file
// costs no more than its load does.
HeaderListing ReadHeaderElements(const std::wstring& path);
