#pragma once

#include <optional>
#include <string>

// An output pattern names one output per FILE and frame: "%n" stands for the file's name without
// its folder and its last extension ("stdin" for standard input), "%i" for its place among the
// FILEs (1, 2, ...), "%f" for the frame's number (from 1), "%%" for "%". "%i" and "%f" take a
// width of up to 9 digits, to which the number is padded with zeros: "%04i" gives 0001.

// Whether pattern holds only the substitutions above; reason tells what else it holds.
bool IsValidPattern(const std::string& pattern, std::string& reason);

// Whether pattern names a different output for each FILE.
bool VariesPerFile(const std::string& pattern);

// Whether pattern names a different output for each frame.
bool VariesPerFrame(const std::string& pattern);

// The output that pattern names for file, the index-th FILE, at frame (from 1).
std::string ExpandPattern(const std::string& pattern, const std::string& file, int index,
                          int frame = 1);
