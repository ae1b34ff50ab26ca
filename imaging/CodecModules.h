#pragma once

#include "imaging/JpegXlFrame.h"
#include "imaging/VideoFrame.h"

// The decoders whose libraries cost more to load than most runs use them (libavcodec's, libjxl's)
// are modules of their own, loaded through platform::ModuleSymbol at the first frame that needs
// them; a module that cannot be loaded is a frame that cannot be decoded, with the loader's
// reason as its condition. Each module exports one function, named below, that returns its table.

struct VideoModule {
    decltype(&IndexVideoStream) indexStream;
    decltype(&DecodeVideoFrame) decodeFrame;
};
inline constexpr char kVideoModuleFile[] = "libtavimo-video.so";
inline constexpr char kVideoModuleEntry[] = "tavimo_video_module";

struct JpegXlModule {
    decltype(&DecodeJpegXlFrame) decodeFrame;
};
inline constexpr char kJpegXlModuleFile[] = "libtavimo-jpegxl.so";
inline constexpr char kJpegXlModuleEntry[] = "tavimo_jpegxl_module";

// Marks a module's entry as the one symbol it exports (the modules are built with hidden
// visibility, so that their code never binds to another copy of the same functions).
#define TAVIMO_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
