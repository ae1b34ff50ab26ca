#pragma once

#include "display/ViewportComposer.h"
#include "tools/RenderOptions.h"

#include <memory>
#include <string>

// Renders FILEs one after another as the options ask, reusing what one file leaves behind (the
// composer's text cache) for the next.
class CFileRenderer {
public:
    explicit CFileRenderer(const RenderOptions& options);
    ~CFileRenderer();

    // Loads file, the index-th FILE (from 1), prints its --info record and writes its --raw and
    // --png outputs. Reports failures on standard error and returns the file's exit status.
    // shown, when given, names the file in reports and outputs in its place (a fetched
    // instance's URL for its memory file).
    int RenderFile(const std::string& file, int index, const std::string& shown = {});

private:
    // The viewport picture of image (the gray or the colour image) in view.
    template <typename AnyImage>
    QImage Picture(const AnyImage& image, const ViewSettings& view, const StudyInfo& info);

    const RenderOptions& m_options;
    std::unique_ptr<CViewportComposer> m_composer; // made for the first picture
};
