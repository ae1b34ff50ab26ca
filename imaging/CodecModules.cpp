#include "imaging/CodecModules.h"

#include "platform/ModuleLoader.h"

namespace {

// A condition that keeps its own copy of reason.
OFCondition ModuleFailure(const std::string& reason) {
    return makeOFCondition(OFM_dcmdata, 0xE5, OF_error, reason.c_str());
}

template <class Table>
const Table* LoadTable(const char* file, const char* entry, std::string& error) {
    void* address = platform::ModuleSymbol(file, entry, error);
    return address ? reinterpret_cast<const Table* (*)()>(address)() : nullptr;
}

} // namespace

VideoStreamIndex IndexVideoStream(FragmentSyntax syntax, std::span<const Uint8> padded) {
    std::string error;
    const auto* video = LoadTable<VideoModule>(kVideoModuleFile, kVideoModuleEntry, error);
    return video ? video->indexStream(syntax, padded) : VideoStreamIndex{};
}

OFCondition DecodeVideoFrame(DcmItem& dataset, const VideoFrameToRead& which,
                             const std::function<OFCondition(FrameBytes&)>& readStream,
                             std::span<Uint8> out, OFString& colourModel) {
    std::string error;
    const auto* video = LoadTable<VideoModule>(kVideoModuleFile, kVideoModuleEntry, error);
    if (!video)
        return ModuleFailure("Video decoder missing: " + error);
    return video->decodeFrame(dataset, which, readStream, out, colourModel);
}

OFCondition DecodeJpegXlFrame(DcmItem& dataset, const FrameBytes& fragments, std::span<Uint8> out,
                              OFString& colourModel) {
    std::string error;
    const auto* jpegXl = LoadTable<JpegXlModule>(kJpegXlModuleFile, kJpegXlModuleEntry, error);
    if (!jpegXl)
        return ModuleFailure("JPEG XL decoder missing: " + error);
    return jpegXl->decodeFrame(dataset, fragments, out, colourModel);
}
