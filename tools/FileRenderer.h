#pragma once

#include "imaging/LoadResult.h"
#include "platform/MemoryFile.h"
#include "tools/PictureMaker.h"
#include "tools/RenderOptions.h"

#include <memory>
#include <string>

// Renders FILEs one after another as the options ask, reusing what one file leaves behind (the
// pictures' text cache) for the next. pictures makes the --png pictures and --roi statistics; it
// may be null when the options ask for neither.
class CFileRenderer {
public:
    CFileRenderer(const RenderOptions& options, CPictureMaker* pictures);
    ~CFileRenderer();

    // Loads file, the index-th FILE (from 1; "-" reads standard input), prints its --info record
    // and writes its --raw and --png outputs, for its frame or every frame. Reports failures on
    // standard error and returns the file's exit status. shown, when given, names the file in
    // reports and outputs in its place (a fetched instance's URL for its memory file).
    int RenderFile(const std::string& file, int index, const std::string& shown = {});

private:
    // Writes the --raw and --png outputs of one loaded frame (0-based) of file.
    int WriteFrame(const std::string& file, int index, int frame, const LoadResult& result);
    // The path that file is loaded from: standard input goes into a memory file first.
    std::optional<std::wstring> LoadPath(const std::string& file);

    const RenderOptions& m_options;
    CPictureMaker* m_pictures;
    std::unique_ptr<platform::MemoryFile> m_standardInput;
    int m_records = 0; // --info records printed
};
