#pragma once

#include <optional>
#include <string>

// An output pattern names one output per FILE: "%n" stands for the file's name without its
// folder and its last extension, "%i" for its place among the FILEs (1, 2, ...), "%%" for "%".

// Whether pattern holds only the substitutions above; reason tells what else it holds.
bool IsValidPattern(const std::string& pattern, std::string& reason);

// Whether pattern names a different output for each FILE.
bool VariesPerFile(const std::string& pattern);

// The output that pattern names for file, the index-th FILE.
std::string ExpandPattern(const std::string& pattern, const std::string& file, int index);
