// libFuzzer target: the bytes go the viewer's way. They are written to a file, the file is
// loaded with LoadDicomFrame (the first frame, and the last where the file holds several), and
// when an image was filled (gray or colour) the viewport picture is composed from it, as the
// dialog does after a load. Half of the mutations are structure-aware (fuzz/StructureMutator), half
// libFuzzer's own.
#include "display/DibSection.h"
#include "display/ViewportComposer.h"
#include "fuzz/StructureMutator.h"
#include "imaging/DicomLoader.h"
#include "platform/MessageBox.h"
#include "platform/TextEncoding.h"

#include <dcmtk/oflog/oflog.h>
#include <dcmtk/ofstd/ofconsol.h>

#include <QGuiApplication>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>

namespace {

class DiscardedMessageBoxes : public platform::MessageBoxSink {
public:
    void Show(const std::wstring&) override {}
};

// What every input shares: the application for text, the quiet channels and the file path.
struct Session {
    std::unique_ptr<QGuiApplication> app;
    DiscardedMessageBoxes boxes;
    std::ostream discarded{nullptr}; // no buffer: every write is dropped
    std::string path;
    std::unique_ptr<CViewportComposer> composer;
};

Session* g_session = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_session = new Session;
    g_session->app = std::make_unique<QGuiApplication>(*argc, *argv);
    platform::SetMessageBoxSink(&g_session->boxes);
    ofConsole.setCerr(&g_session->discarded);
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    g_session->path = "/tmp/tavimo-fuzz-" + std::to_string(getpid()) + ".dcm";
    std::atexit([] { std::remove(g_session->path.c_str()); });
    g_session->composer = std::make_unique<CViewportComposer>(QGuiApplication::font());
    return 0;
}

namespace {

void Show(int frame, int* frameCount) {
    const LoadResult result = LoadDicomFrame(platform::FromUtf8(g_session->path), frame);
    *frameCount = result.Read() ? result.info.frameCount : 0;
    ViewSettings view;
    view.level = result.info.windowCenter;
    view.width = result.info.windowWidth;
    CDIBSectionLite surface;
    surface.Create24Bit(result.image.Width(), result.image.Height());
    if (const auto* gray = result.image.AsGray())
        g_session->composer->Compose(*gray, surface, view, result.info);
    else if (const auto* colour = result.image.AsColour())
        g_session->composer->Compose(*colour, surface, view, result.info);
}

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    std::mt19937 random(seed);
    if (random() % 2) {
        const size_t mutated = MutateStructure(data, size, maxSize, random);
        if (mutated > 0)
            return mutated;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream file(g_session->path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    int frameCount = 0;
    Show(0, &frameCount);
    if (frameCount > 1) {
        int ignored = 0;
        Show(frameCount - 1, &ignored);
    }
    return 0;
}
