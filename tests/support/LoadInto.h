#pragma once

#include "imaging/DicomLoader.h"

#include <string>

namespace fixtures {

// Loads frame of path and puts what the load gave where a caller holding the kinds apart keeps
// it: the texts into info once the file is read, the frame into image or colour, whichever kind
// it is (the other is left as it was). Returns the result, whose image has been moved out.
inline LoadResult LoadInto(StudyInfo& info, const std::wstring& path,
                           Zentrel::CGrayImage<unsigned short>& image,
                           Zentrel::CColourImage& colour, int frame = 0) {
    LoadResult result = LoadDicomFrame(path, frame);
    if (result.Read())
        info = result.info;
    if (result.status == LoadStatus::LoadedGray)
        image = std::move(result.image.MakeGray());
    if (result.status == LoadStatus::LoadedColour)
        colour = std::move(result.image.MakeColour());
    return result;
}

} // namespace fixtures
