#include "imaging/DecoderRegistration.h"

#include "imaging/Jpeg2000Decoder.h"

#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

void RegisterDecoders() {
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    Jpeg2000DecoderRegistration::registerCodecs();
}

void CleanupDecoders() {
    DJDecoderRegistration::cleanup();
    DJLSDecoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
    Jpeg2000DecoderRegistration::cleanup();
}
