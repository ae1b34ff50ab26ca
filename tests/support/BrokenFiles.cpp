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

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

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

void PreviousState::ExpectImageKept() const {
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image.m_nWidth, 2);
    EXPECT_EQ(image[0], 11);
    EXPECT_EQ(image[1], 22);
    EXPECT_TRUE(colour.empty());
}

namespace {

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
            wait4(child, &status, 0, &usage);
            run.peakKilobytes = usage.ru_maxrss;
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.finished = WIFEXITED(status);
    run.exitCode = run.finished ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

} // namespace

ChildRun RunRenderTool(const std::filesystem::path& path, int timeoutSeconds) {
    const std::string tool = TAVIMO_RENDER_PATH_VALUE;
    const std::string file = path.string();
    char* const argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(file.c_str()),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    return WaitForChild(child, timeoutSeconds);
}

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
        if (addressSpaceBytes > 0) {
            const rlimit limit{addressSpaceBytes, addressSpaceBytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        execve(tool.c_str(), argv.data(), environ);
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

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace fixtures
