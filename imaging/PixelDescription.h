#pragma once

#include <optional>
#include <string>

// Where a value of the frame on display was found: the dataset's top level, the frame's item of
// the Per-Frame Functional Groups Sequence, the Shared Functional Groups Sequence, or nowhere.
enum class ValueSource { Absent, TopLevel, PerFrame, Shared };

// A spacing attribute as the file stores it: its first value (between the centres of adjacent
// rows, mm), its second (between adjacent columns), 0 for a value it lacks.
struct StoredSpacing {
    double row = 0.0;
    double column = 0.0;
    ValueSource source = ValueSource::Absent;
    bool operator==(const StoredSpacing&) const = default;
};

// The frame's Rescale Slope, Intercept and Type as the file stores them; 1 and 0 where it
// stores none (source Absent).
struct StoredRescale {
    double slope = 1.0;
    double intercept = 0.0;
    std::string type;
    ValueSource source = ValueSource::Absent;
    bool operator==(const StoredRescale&) const = default;
};

// How the file stores its pixels and the frame's geometry, as it declares them, for programs
// that read the renderer's records. Values the file lacks stay empty.
struct PixelDescription {
    // The transfer syntax UID of the file's meta header, else of the encoding it was read in.
    std::string transferSyntaxUid;
    std::optional<int> bitsAllocated;
    std::optional<int> bitsStored;
    std::optional<int> highBit;
    std::optional<int> pixelRepresentation;
    StoredSpacing pixelSpacing;
    StoredSpacing imagerPixelSpacing;
    StoredRescale rescale;
    bool operator==(const PixelDescription&) const = default;
};
