#pragma once

#include "imaging/ColourImage.h"

#include <string>

class DcmDataset;
class DicomImage;

// What the toolkit needs to build the colour image of a dataset, and what remains to be done
// with its output.
struct ColourPreparation {
    // False when the dataset's colour description is broken (a segmented palette that does not
    // expand, a palette shorter than its descriptor): the image cannot be shown, for fault.
    bool valid = true;
    std::string fault = {};
    // The toolkit image's flags.
    unsigned long flags = 0;
    // The toolkit's output holds partial-range Y, Cb, Cr, which the copy converts to RGB.
    bool partialRange = false;
};

// Readies a dataset whose pixel data are uncompressed for the toolkit's colour module, which
// then converts every interpretation it knows to RGB: a segmented palette is expanded into
// plain palette tables, which the module reads (a plain table shorter than its descriptor is
// refused: the module would repeat its last entry and show other colours than the file
// describes, without a word), and YBR_PARTIAL_420, which the module does not
// know, is read as full-resolution samples (as every decoder delivers them) kept as Y, Cb, Cr.
// Monochrome datasets and all others are left as they are.
ColourPreparation PrepareColourData(DcmDataset& dataset);

// Fills image from the toolkit's colour image of its first frame, 8 bits per channel (wider
// samples scaled to 8 bits by the toolkit). False when the toolkit renders no pixels.
bool CopyColourFrame(DicomImage& dicom, const ColourPreparation& preparation,
                     Zentrel::CColourImage& image);
