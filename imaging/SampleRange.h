#pragma once

#include <utility>
#include <vector>

// The smallest and largest of samples (0 and 0 for none), in one pass that runs on whole
// vectors: the span a "Default" window covers, and whether any sample sits at an end of the
// range the gray image can hold.
std::pair<unsigned short, unsigned short> SampleRange(const std::vector<unsigned short>& samples);
