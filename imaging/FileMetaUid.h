#pragma once

#include <optional>
#include <span>
#include <string>

// The Media Storage SOP Instance UID (0002,0003) of a DICOM file held in memory (a part of a
// WADO-RS answer), read from its file meta information; nothing when the bytes do not begin as a
// DICOM file holding that element.
std::optional<std::string> FileMetaInstanceUid(std::span<const char> file);
