#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

// Mutations that change a DICOM file's structure rather than its bytes at random: an element's
// length, VR or tag, sequences nested around an element, item and sequence delimiters put in or
// taken out, the transfer syntax UID, Samples per Pixel and Number of Frames. The file is read as
// a list of element headers (explicit or implicit VR little endian, guessed per file); a mutation
// edits one of them in place or inserts bytes at one. Returns the new size (at most maxSize), or
// 0 when the input holds no element to mutate.
size_t MutateStructure(uint8_t* data, size_t size, size_t maxSize, std::mt19937& random);
