/*
 * Supports tests on damaged DICOM files from two sides: it loads a file in this process and
 * classifies the outcome, or runs the render tool as a child process under a deadline.
 * RenderToolExit ties the two together, giving the exit code that belongs to a classified report.
 * The remaining functions work on whole files held as byte strings: ReadEncapsulated splits one
 * into a head and its compressed fragments, and WithFragments joins such parts again with a
 * different fragment list. PreviousState holds known values from before a load, so that a test can
 * check they survived.
 */
#include "tests/support/BrokenFiles.h"

#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

// POSIX leaves this declaration to the program; both ways of starting the tool pass it on, so the
// child inherits the environment.
extern char** environ;

namespace fixtures {

const char* ReportName(Report report) {
    switch (report) {
    case Report::ReadingLine:
        return "reading line";
    case Report::DecompressionLine:
        return "decompression line";
    case Report::MessageBox:
        return "message box";
    case Report::NotFilled:
        return "not filled";
    case Report::Loaded:
        return "loaded";
    }
    return "?";
}

PreviousState::PreviousState() {
    info.patientName = L"previous";
    info.windowCenter = 77;
    image.Create(2, 1);
    image[0] = 11;
    image[1] = 22;
}

void PreviousState::ExpectInfoKept() const {
    EXPECT_EQ(info.patientName, L"previous");
    EXPECT_EQ(info.windowCenter, 77);
}

// The size is asserted rather than expected, because a failure must return before the pixels are
// indexed. The constructor puts nothing in colour, so it has to be still empty.
void PreviousState::ExpectImageKept() const {
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image.m_nWidth, 2);
    EXPECT_EQ(image[0], 11);
    EXPECT_EQ(image[1], 22);
    EXPECT_TRUE(colour.empty());
}

namespace {

// A missing toolkit line adds a test failure but does not change the result: the status alone
// picks the report, except that NotShown is split by ImageRefused().
Report Classify(const ::LoadResult& result, const std::string& path) {
    const std::string lines = ToolkitLines(result, path);
    switch (result.status) {
    case LoadStatus::NotRead:
        if (lines.find(": reading file: " + path) == std::string::npos)
            ADD_FAILURE() << path << ": not read without a reading line";
        return Report::ReadingLine;
    case LoadStatus::NotDecoded:
        if (lines.find(": decompressing file: " + path) == std::string::npos)
            ADD_FAILURE() << path << ": not decoded without a decompression line";
        return Report::DecompressionLine;
    case LoadStatus::NotShown:
        return result.ImageRefused() ? Report::MessageBox : Report::NotFilled;
    case LoadStatus::LoadedGray:
    case LoadStatus::LoadedColour:
        break;
    }
    return Report::Loaded;
}

} // namespace

BrokenLoad LoadBroken(const std::filesystem::path& path) {
    BrokenLoad load;
    load.result = LoadDicomFrame(platform::FromUtf8(path.string()));
    load.report = Classify(load.result, path.string());
    return load;
}

namespace {

// Waits for child, polling, so that a child that hangs is killed at the deadline.
ChildRun WaitForChild(pid_t child, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    rusage usage{};
    ChildRun run;
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Blocks until the killed child is reaped, which leaves no zombie and fills in its
            // usage. The early return leaves finished and exitCode as ChildRun initialises them.
            wait4(child, &status, 0, &usage);
            run.peakKilobytes = usage.ru_maxrss;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit status to read, so it counts as unfinished with code
    // -1.
    run.finished = WIFEXITED(status);
    run.exitCode = run.finished ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

} // namespace

ChildRun RunRenderTool(const std::filesystem::path& path, int timeoutSeconds) {
    const std::string helper = TAVIMO_PEAK_MEMORY_PATH_VALUE;
    const std::string tool = TAVIMO_RENDER_PATH_VALUE;
    const std::string file = path.string();
    const std::string report = file + ".peak";
    // The helper receives the report path first, then the command to run. These pointers borrow
    // from the local strings above, which must outlive the spawn call.
    char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(report.c_str()),
                          const_cast<char*>(tool.c_str()), const_cast<char*>(file.c_str()),
                          nullptr};
    // The helper and the tool in a process group of their own, killed together at the deadline.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid the group id, which is what lets kill(-child) below reach
    // the helper and the tool at once.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, helper.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    ChildRun run;
    if (spawned != 0)
        return run;
    // Polled rather than waited for, so that a child that hangs is killed at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The helper exits with the tool's status, or 128 and the signal that ended the tool.
    run.finished = WIFEXITED(status) && WEXITSTATUS(status) < 128;
    // A tool ended by signal 11, for example, arrives as 139, so finished is false and the code
    // becomes -1.
    run.exitCode = run.finished ? WEXITSTATUS(status) : -1;
    // The temporary stream closes at the end of this statement, before the report is removed.
    std::ifstream(report) >> run.peakKilobytes;
    std::filesystem::remove(report);
    return run;
}

// Uses fork rather than posix_spawn because the memory limit has to be set in the child, between
// fork and exec. The argument array is built beforehand, since allocating in the forked child
// could deadlock on a lock held by another thread.
ChildRun RunRenderToolLimited(const std::vector<std::string>& arguments, size_t addressSpaceBytes,
                              int timeoutSeconds) {
    const std::string tool = TAVIMO_RENDER_PATH_VALUE;
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Only calls safe after fork in a threaded process run in the child before it executes.
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // Zero means no limit. Otherwise the soft and hard limits are both set, and the tool
        // inherits them through execve.
        if (addressSpaceBytes > 0) {
            const rlimit limit{addressSpaceBytes, addressSpaceBytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(tool.c_str(), argv.data(), environ);
        // Reached only if execve fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, and the caller sees a finished run with code 127.
        _exit(127);
    }
    return WaitForChild(child, timeoutSeconds);
}

int RenderToolExit(Report report) {
    switch (report) {
    case Report::ReadingLine:
    case Report::DecompressionLine:
        return 1;
    case Report::MessageBox:
    case Report::NotFilled:
        return 2;
    case Report::Loaded:
        return 0;
    }
    return -1;
}

namespace {

// Takes the highest byte first: 08 01 00 00 becomes 0x00000108, or 264. The unsigned cast stops
// bytes above 0x7F from sign-extending, and at() throws if the data ends early.
uint32_t LittleEndian32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t b = 4; b-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + b));
    return value;
}

// Builds a DICOM item: tag, four-byte little-endian length, then the value. The explicit count of
// 4 is needed because the tag contains a zero byte. No padding is added, so an odd-sized value
// gets an odd length.
std::string Item(const std::string& value) {
    std::string header("\xFE\xFF\x00\xE0", 4);
    for (size_t b = 0; b < 4; ++b)
        header += static_cast<char>((value.size() >> (8 * b)) & 0xFF);
    return header + value;
}

} // namespace

EncapsulatedFile ReadEncapsulated(const std::string& bytes) {
    // Searches from the end, so an earlier occurrence of the tag, such as in an embedded icon
    // image, is passed over.
    const size_t pixelData = bytes.rfind(std::string("\xE0\x7F\x10\x00", 4));
    if (pixelData == std::string::npos)
        throw std::runtime_error("fixture has no pixel data");
    // The head keeps the 12-byte explicit VR element header: tag 4, VR 2, reserved 2, length 4.
    EncapsulatedFile file{bytes.substr(0, pixelData + 12), {}};
    size_t at = pixelData + 12;
    at += 8 + LittleEndian32(bytes, at + 4); // the offset table
    // Stops at the first tag that is not an item, normally the sequence delimiter. A fragment of
    // length 100 at offset 200 has its data at 208 and the next tag at 308.
    while (bytes.compare(at, 4, "\xFE\xFF\x00\xE0", 4) == 0) {
        const uint32_t length = LittleEndian32(bytes, at + 4);
        file.fragments.push_back(bytes.substr(at + 8, length));
        at += 8 + length;
    }
    return file;
}

// Writes an empty offset table in place of the original, whose offsets would not match the new
// fragments, and closes the sequence with a zero-length delimiter.
std::string WithFragments(const EncapsulatedFile& file, const std::vector<std::string>& fragments) {
    std::string bytes = file.head + Item({});
    for (const std::string& fragment : fragments)
        bytes += Item(fragment);
    return bytes + std::string("\xFE\xFF\xDD\xE0\0\0\0\0", 8);
}

// Recuts the same compressed bytes into pieces of eight, then appends zero-filled pieces until
// there are count. With 20 bytes and a count of 5, the pieces are 8, 8 and 4 bytes, then two of
// zeros. A smaller count drops nothing, because of the max.
std::string WithEightByteFragments(const std::string& bytes, size_t count) {
    const EncapsulatedFile file = ReadEncapsulated(bytes);
    std::string joined;
    for (const std::string& fragment : file.fragments)
        joined += fragment;
    std::vector<std::string> fragments;
    for (size_t at = 0; at < joined.size(); at += 8)
        fragments.push_back(joined.substr(at, 8));
    fragments.resize(std::max(count, fragments.size()), std::string(8, '\0'));
    return WithFragments(file, fragments);
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy whitespace bytes too, unlike formatted extraction. A file that
    // cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace fixtures
