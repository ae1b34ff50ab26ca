#pragma once

#include <cstdint>

// The gray level (0..255) of one stored sample under a window given as level and width, in the
// units of the sample less 1024: the linear window function, rounded to nearest.
int16_t MapWindowLevel(unsigned short sample, int level, int width);
