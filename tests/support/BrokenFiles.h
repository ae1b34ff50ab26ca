#pragma once

#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"
#include "imaging/StudyInfo.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fixtures {

// What one load of a file ends in, as the user and the toolkit's console see it.
enum class Report {
    ReadingLine,       // false, "Error: ... : reading file: <path>"
    DecompressionLine, // false, "Error: ... : decompressing file: <path>"
    MessageBox,        // true, "Error: cannot load DICOM image (<status>)"
    NotFilled,         // true, nothing reported, the image unchanged
    Loaded,            // true, the gray image replaced or the colour image filled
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

// What LoadDicomFrame did with one file, loaded over a PreviousState.
struct LoadResult {
    Report report = Report::NotFilled;
    std::vector<std::string> consoleLines;
    std::vector<std::wstring> messageBoxes;
    PreviousState state;
};

// Loads path over a PreviousState, capturing the console and the message boxes, and classifies
// what happened. A report that fits none of the channels fails the calling test.
LoadResult LoadOverPrevious(const std::filesystem::path& path);

// How the real tavimo-render ended on a file: its exit status and its own peak resident memory
// (measured by a small helper process that starts it, so the test's memory is not counted).
struct ChildRun {
    int exitCode = -1;
    bool finished = false;
    long peakKilobytes = 0;
};

// Runs tavimo-render on path in a child process, killed after timeoutSeconds.
ChildRun RunRenderTool(const std::filesystem::path& path, int timeoutSeconds = 120);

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
