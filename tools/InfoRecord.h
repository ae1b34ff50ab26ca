#pragma once

#include "imaging/LoadResult.h"

#include <string>

// The --info record of a loaded file as text: one "key: value" line each, UTF-8, control
// characters and backslashes in values escaped (\n, \t, \r, \\, \xNN) so that no value can
// forge a line. file is the path as given ("-" for standard input).
std::string TextRecord(const std::string& file, const LoadResult& result);

// The same as one JSON object on one line, with every stored window, for programs.
std::string JsonRecord(const std::string& file, const LoadResult& result);
