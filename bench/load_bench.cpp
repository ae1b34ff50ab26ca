// Loading one frame the viewer's way, beside the toolkit's first-frame path on the same file (the
// toolkit's image built with partial access to the pixel data, for the first frame alone), in the
// same run: a 512 x 512 CT of 1, 10, 100 and 400 frames, uncompressed and JPEG lossless, and the
// single frame with a 256 MiB private element; and a 4096 x 5120 radiograph-sized image.
//   x_<file>     the viewer's load over the toolkit's first-frame path on the same file, both
//                timed in each iteration, one after the other
//   flat_<file>  the viewer's load over its own load of the single-frame file of that syntax
// The dialog's load path (a selection until the picture is ready, through its load job) beside
// the toolkit's first-frame path, on the 512 x 512 CT and the 4096 x 5120 image:
//   x_dialog_<file>  and the wall-clock milliseconds of each, dialog_ms and toolkit_ms.
// And the peak memory of `tavimo-render --info` on each file, in a process of its own:
//   peak_<file>_KiB, and x_peak_<file> over the single-frame uncompressed file.
#include "app/TavimoDlg.h"
#include "bench/BenchSupport.h"
#include "imaging/DecoderRegistration.h"
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <QApplication>
#include <QElapsedTimer>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRows = 512;
constexpr int kColumns = 512;
constexpr size_t kPrivateBytes = size_t{256} << 20;

// A CT slice of 12-bit values: a smooth body with noise, as a scan looks to a compressor.
fixtures::ImageSpec CtSlice() {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(kRows, kColumns, {});
    std::mt19937 random(3);
    spec.values.resize(size_t{kRows} * kColumns);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int dx = column - kColumns / 2, dy = row - kRows / 2;
            const int body = dx * dx + dy * dy < 200 * 200 ? 1040 : 24;
            spec.values[size_t(row) * kColumns + size_t(column)] =
                body + static_cast<int32_t>(random() % 64);
        }
    return spec;
}

void Append(const std::filesystem::path& path, const void* bytes, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// An explicit little endian element header with a 4-byte length.
std::vector<Uint8> LongHeader(Uint16 group, Uint16 element, const char* vr, Uint32 length) {
    return {Uint8(group),
            Uint8(group >> 8),
            Uint8(element),
            Uint8(element >> 8),
            Uint8(vr[0]),
            Uint8(vr[1]),
            0,
            0,
            Uint8(length),
            Uint8(length >> 8),
            Uint8(length >> 16),
            Uint8(length >> 24)};
}

// The slice as frames frames of uncompressed data, and with a private element of privateBytes
// before the pixel data: the attributes through the toolkit, the large values streamed after
// them, since they are the dataset's last elements.
void WriteUncompressed(const std::filesystem::path& path, int frames, size_t privateBytes) {
    fixtures::ImageSpec spec = CtSlice();
    const std::vector<int32_t> values = spec.values;
    spec.values.clear();
    auto file = fixtures::MakeFile(spec);
    DcmDataset& dataset = *file->getDataset();
    if (frames > 1)
        dataset.putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
    if (privateBytes > 0)
        dataset.putAndInsertString(DcmTagKey(0x0029, 0x0010), "TAVIMO BENCH");
    file->saveFile(path.c_str(), EXS_LittleEndianExplicit);
    if (privateBytes > 0) {
        const auto header = LongHeader(0x0029, 0x1000, "OB", Uint32(privateBytes));
        Append(path, header.data(), header.size());
        const std::vector<Uint8> block(1 << 20, 0x5A);
        for (size_t done = 0; done < privateBytes; done += block.size())
            Append(path, block.data(), block.size());
    }
    const std::vector<Uint16> frame(values.begin(), values.end());
    const size_t frameBytes = frame.size() * sizeof(Uint16);
    const auto header = LongHeader(0x7FE0, 0x0010, "OW", Uint32(frameBytes * size_t(frames)));
    Append(path, header.data(), header.size());
    for (int f = 0; f < frames; ++f)
        Append(path, frame.data(), frameBytes);
}

// The slice compressed once with the toolkit's lossless JPEG encoder, its codestream repeated as
// one fragment per frame.
void WriteJpeg(const std::filesystem::path& path, int frames) {
    fixtures::TempDir dir;
    fixtures::WriteFile(CtSlice(), dir / "one.dcm", EXS_JPEGProcess14SV1);
    fixtures::WriteRepeatedFrames(dir / "one.dcm", path, frames);
}

// A 4096 x 5120 image of 12-bit values, uncompressed.
void WriteLarge(const std::filesystem::path& path) {
    constexpr int kLargeRows = 5120, kLargeColumns = 4096;
    std::vector<int32_t> values(size_t{kLargeRows} * kLargeColumns);
    std::mt19937 random(5);
    for (int32_t& value : values)
        value = static_cast<int32_t>(random() % 4096);
    fixtures::WriteFile(fixtures::Ct12Bit(kLargeRows, kLargeColumns, values), path);
}

const int kFrameCounts[] = {1, 10, 100, 400};

std::string Name(const char* syntax, int frames) {
    return std::string(syntax) + "-" + std::to_string(frames);
}

// The benchmark files, written once.
const fixtures::TempDir& Files() {
    static const fixtures::TempDir dir;
    static const bool written = [] {
        for (int frames : kFrameCounts) {
            WriteUncompressed(dir / (Name("ct", frames) + ".dcm"), frames, 0);
            WriteJpeg(dir / (Name("jpeg", frames) + ".dcm"), frames);
        }
        WriteUncompressed(dir / "ct-private.dcm", 1, kPrivateBytes);
        WriteLarge(dir / "large.dcm");
        return true;
    }();
    (void)written;
    return dir;
}

std::string PathOf(const std::string& name) {
    return (Files() / (name + ".dcm")).string();
}

// The toolkit's own first-frame path: read with large values left on disk, the image of the
// first frame built with partial access to the pixel data.
void ToolkitFirstFrame(const std::string& path) {
    RegisterDecoders();
    DicomImage image(path.c_str(), CIF_UsePartialAccessToPixelData, 0UL, 1UL);
    benchmark::DoNotOptimize(image.getInterData());
    CleanupDecoders();
}

// The toolkit's first-frame path and the viewer's load of the same file, one after the other in
// each iteration, so that both see the same machine; timed in the process's processor time, since
// the viewer's load runs on a thread of its own.
void BM_Load(benchmark::State& state, const std::string& name, const std::string& single) {
    const std::string path = PathOf(name);
    const std::wstring widePath = platform::FromUtf8(path);
    LoadResult last;
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [toolkit, viewer] = clock.MeasureInTurn(
        [&] {
            ToolkitFirstFrame(path);
            return true;
        },
        [&] {
            last = LoadDicomFrame(widePath, 0, std::move(last.image));
            return last.Shown();
        });
    state.counters["toolkit_ms"] = toolkit * 1e3;
    state.counters["viewer_ms"] = viewer * 1e3;
    clock.ReportAgainst(name, viewer, toolkit);
    static std::map<std::string, double> singleFrame;
    if (name == single)
        singleFrame[name] = viewer;
    if (singleFrame.count(single))
        state.counters["flat_" + name] = viewer / singleFrame[single];
}

// Selecting the file in the dialog until its picture is ready, beside the toolkit's first-frame
// path, in turn; in the process's processor time (both threads), with the wall clock beside.
void BM_DialogLoad(benchmark::State& state, const std::string& name) {
    const std::string path = PathOf(name);
    const std::wstring widePath = platform::FromUtf8(path);
    CTavimoDlg dialog;
    dialog.show();
    QElapsedTimer wall;
    double toolkitWall = 0, dialogWall = 0;
    BaselineClock clock(state, BaselineClock::Scope::Process);
    const auto [toolkit, viewer] = clock.MeasureInTurn(
        [&] {
            wall.start();
            ToolkitFirstFrame(path);
            toolkitWall += static_cast<double>(wall.nsecsElapsed());
            return true;
        },
        [&] {
            wall.start();
            dialog.LoadFile(widePath);
            // Sleeps until the load's result arrives, as the dialog's own event loop does (the
            // overload with a time limit never waits: its polling counted as the load's time).
            while (dialog.Loading())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            dialogWall += static_cast<double>(wall.nsecsElapsed());
            return dialog.LastLoadStatus() == LoadStatus::LoadedGray;
        });
    const double iterations = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["toolkit_ms"] = toolkitWall / iterations / 1e6;
    state.counters["dialog_ms"] = dialogWall / iterations / 1e6;
    clock.ReportAgainst("dialog_" + name, viewer, toolkit);
}

// Runs argv in a child process and writes its peak resident memory in KiB to the file out. Run in
// a process of its own started small, so that the child's peak counts none of the benchmark's
// pages (a child's peak starts at its parent's resident size when it is made).
int WritePeakOfChild(const char* out, char** argv) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::ofstream(out) << usage.ru_maxrss;
    return 0;
}

// The peak resident memory of tavimo-render --info on the file, in KiB, measured by this program
// started again in its measuring mode.
long RenderInfoPeak(const std::string& path) {
    const std::string out = (Files() / "peak.txt").string();
    const char* const argv[] = {"/proc/self/exe", "--peak-of",  out.c_str(), TAVIMO_RENDER_PATH,
                                "--info",         path.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, const_cast<char* const*>(argv),
                    environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    long peak = -1;
    std::ifstream(out) >> peak;
    return peak;
}

void BM_RenderInfoPeak(benchmark::State& state) {
    std::map<std::string, long> peaks;
    for (auto _ : state) {
        for (int frames : kFrameCounts)
            for (const char* syntax : {"ct", "jpeg"})
                peaks[Name(syntax, frames)] = RenderInfoPeak(PathOf(Name(syntax, frames)));
        peaks["ct-private"] = RenderInfoPeak(PathOf("ct-private"));
    }
    for (const auto& [name, peak] : peaks) {
        state.counters["peak_" + name + "_KiB"] = double(peak);
        state.counters["x_peak_" + name] = double(peak) / double(peaks["ct-1"]);
    }
}

void RegisterAll() {
    for (const char* syntax : {"ct", "jpeg"})
        for (int frames : kFrameCounts)
            benchmark::RegisterBenchmark(("BM_Load/" + Name(syntax, frames)).c_str(), BM_Load,
                                         Name(syntax, frames), Name(syntax, 1));
    benchmark::RegisterBenchmark("BM_Load/ct-private", BM_Load, std::string("ct-private"),
                                 std::string("ct-1"));
    benchmark::RegisterBenchmark("BM_Load/large", BM_Load, std::string("large"),
                                 std::string("large"));
    for (const char* name : {"ct-1", "large"})
        benchmark::RegisterBenchmark((std::string("BM_DialogLoad/") + name).c_str(), BM_DialogLoad,
                                     std::string(name));
    benchmark::RegisterBenchmark("BM_RenderInfoPeak", BM_RenderInfoPeak)->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::string(argv[1]) == "--peak-of")
        return WritePeakOfChild(argv[2], argv + 3);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
