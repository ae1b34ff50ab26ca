#pragma once

#include "tools/RenderOptions.h"

#include <string>

// Checks where the outputs of a run go, before anything is loaded or written: no output may
// name one of the FILEs or another output (compared as files, by device and inode, where they
// exist; by their absolute paths where they do not yet), and an output that exists must be a
// regular file (a FIFO would block the run, a device is not a picture's place). Returns an
// empty text, or "cannot write OUT: " and the reason.
std::string CheckOutputPlaces(const RenderOptions& options);
