#pragma once

#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"
#include "imaging/LoadResult.h"
#include "imaging/StudyInfo.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

// What one load of a file ends in, as the user and standard error see it.
enum class Report {
    ReadingLine,       // not read, "Error: ... : reading file: <path>"
    DecompressionLine, // not decoded, "Error: ... : decompressing file: <path>"
    MessageBox,        // the toolkit refused the image: the message box with its status
    NotFilled,         // read, no image, nothing from the toolkit
    Loaded,            // the gray or the colour image
};

const char* ReportName(Report report);

// A loaded state that a load that fails must leave alone: a gray image, no colour image.
struct PreviousState {
    PreviousState();
    void ExpectInfoKept() const;
    void ExpectImageKept() const;
    StudyInfo info;
    Zentrel::CGrayImage<unsigned short> image;
    Zentrel::CColourImage colour;
};

// What LoadDicomFrame did with one file.
struct BrokenLoad {
    Report report = Report::NotFilled;
    ::LoadResult result;
};

// Loads path and classifies what happened. A result that fits none of the reports fails the
// calling test.
BrokenLoad LoadBroken(const std::filesystem::path& path);

// How the real tavimo-render ended on a file: its exit status and its own peak resident memory
// (measured by a small helper process that starts it, so the test's memory is not counted).
struct ChildRun {
    int exitCode = -1;
    bool finished = false;
    long peakKilobytes = 0;
};

// Runs tavimo-render on path in a child process, killed after timeoutSeconds.
ChildRun RunRenderTool(const std::filesystem::path& path, int timeoutSeconds = 120);

// Runs tavimo-render with arguments in a child process whose address space is limited to
// addressSpaceBytes (0: no limit), as "ulimit -v" or a container's limit does; its output is
// dropped, and it is killed after timeoutSeconds.
ChildRun RunRenderToolLimited(const std::vector<std::string>& arguments, size_t addressSpaceBytes,
                              int timeoutSeconds = 120);

// The exit status tavimo-render gives for a report.
int RenderToolExit(Report report);

// An encapsulated file in explicit VR little endian, its pixel data (the last element) split
// into the bytes before the pixel data's items and its fragments, the offset table left out.
struct EncapsulatedFile {
    std::string head;
    std::vector<std::string> fragments;
};

EncapsulatedFile ReadEncapsulated(const std::string& bytes);

// The file with these fragments behind an empty offset table.
std::string WithFragments(const EncapsulatedFile& file, const std::vector<std::string>& fragments);

// The file with its fragments' bytes joined and cut into fragments of eight bytes, followed by
// fragments of eight zero bytes up to count fragments in all.
std::string WithEightByteFragments(const std::string& bytes, size_t count);

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace fixtures
