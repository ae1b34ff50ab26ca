#pragma once

#include <array>
#include <string_view>

// The fixed windows a user can pick, in the units of the sample less 1024 (Hounsfield for CT).
struct WindowPreset {
    std::string_view name;    // short name, as the command line takes it
    std::string_view caption; // the radio button's caption
    int level;
    int width;
};

inline constexpr std::array<WindowPreset, 4> kWindowPresets{{
    {"lung", "Lung(-700,1600)", -700, 1600},
    {"bone", "Bone(100,2000)", 100, 2000},
    {"soft", "Soft Tissue(30,300)", 30, 300},
    {"mixt", "Mixt(-400,1600)", -400, 1600},
}};
