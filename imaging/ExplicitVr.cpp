/*
 * Compares the two bytes of a VR name with fixed names first, and constructs a DcmVR only for a
 * name that none of them matches.
 */
#include "imaging/ExplicitVr.h"

VrTraits ExplicitVr(const Uint8 name[2]) {
    static const char* const kShortLength[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                               "FL", "FD", "IS", "LO", "LT", "PN", "SH",
                                               "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    static const char* const kLongLength[] = {"OB", "OD", "OF", "OL", "OV", "OW",
                                              "SV", "UC", "UR", "UT", "UV"};
    const auto named = [&](const char* vr) { return name[0] == vr[0] && name[1] == vr[1]; };
    if (named("SQ"))
        return {EVR_SQ, true};
    if (named("UN"))
        return {EVR_UN, true};
    // A name from either list comes back as EVR_UNKNOWN2B, so vr does not tell CS from DA; only
    // longLength differs between the lists.
    for (const char* vr : kShortLength)
        if (named(vr))
            return {EVR_UNKNOWN2B, false};
    for (const char* vr : kLongLength)
        if (named(vr))
            return {EVR_UNKNOWN2B, true};
    const char text[3] = {static_cast<char>(name[0]), static_cast<char>(name[1]), '\0'};
    const DcmVR vr(text);
    return {vr.getEVR(), vr.usesExtendedLengthEncoding() == OFTrue};
}
