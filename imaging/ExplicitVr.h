#pragma once

#include <dcmtk/dcmdata/dcvr.h>

// What a reader of raw element headers needs of an explicit VR: whether it is a sequence or UN,
// and whether its header has a 4-byte length (after two reserved bytes). The standard names are
// known here, since the toolkit's lookup by name is slow for a scan that reads every header;
// other names are asked of the toolkit, so that they are read as the toolkit reads them.
struct VrTraits {
    DcmEVR vr;
    bool longLength;
};

VrTraits ExplicitVr(const Uint8 name[2]);
