// tavimo-render: loads DICOM files exactly as the viewer does and prints or writes what it got.
#include "imaging/ToolkitMessages.h"
#include "platform/ArgumentText.h"
#include "platform/QtMessages.h"
#include "tools/ArchiveSession.h"
#include "tools/FileRenderer.h"
#include "tools/OutputPlaces.h"
#include "tools/PictureMaker.h"
#include "tools/RenderOptions.h"
#include "tools/SeriesReport.h"

#include <iostream>
#include <memory>

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(platform::ArgumentText(argv[i]));
    return arguments;
}

// --series: a folder or DICOMDIR scanned, or a study or series searched on its archive.
int PrintSeriesOf(const RenderOptions& options, char** argv) {
    if (!IsRemoteFile(options.seriesPath))
        return PrintSeries(options.seriesPath, std::cout);
    int status = kExitLoaded;
    const std::unique_ptr<CArchiveSession> archive = OpenArchiveSession(options, argv[0], status);
    return archive ? archive->PrintSeries(options.seriesPath, std::cout) : status;
}

} // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine command = ParseRenderCommandLine(Arguments(argc, argv));
    switch (command.action) {
    case ParsedCommandLine::Action::Help:
    case ParsedCommandLine::Action::Version:
        std::cout << command.text << std::flush;
        if (std::cout)
            return kExitLoaded;
        std::cerr << "tavimo-render: cannot write standard output" << std::endl;
        return kExitCantCreate;
    case ParsedCommandLine::Action::UsageError:
        std::cerr << "tavimo-render: " << command.text << " (see --help)" << std::endl;
        return kExitUsage;
    case ParsedCommandLine::Action::Run:
        break;
    }
    const RenderOptions& options = command.options;
    if (const std::string refusal = CheckOutputPlaces(options); !refusal.empty()) {
        std::cerr << "tavimo-render: " << refusal << std::endl;
        return kExitCantCreate;
    }
    ShowToolkitMessages(options.verbose);
    platform::ShowQtMessages(options.verbose);
    if (!options.seriesPath.empty())
        return PrintSeriesOf(options, argv);

    // The pictures module first: the application it makes for texts serves the archive too.
    std::unique_ptr<CPictureMaker> pictures;
    if (!options.pngPattern.empty() || !options.regions.empty()) {
        std::string error;
        if (!(pictures = LoadPictureMaker(options, argv[0], error))) {
            std::cerr << "tavimo-render: " << error << std::endl;
            return kExitCantCreate;
        }
    }
    std::unique_ptr<CArchiveSession> archive;
    if (NeedsArchive(options)) {
        int status = kExitLoaded;
        if (!(archive = OpenArchiveSession(options, argv[0], status)))
            return status;
    }

    // Every file is tried; the first that fails decides the status, unless an output could not
    // be written, which ends the run at once.
    CFileRenderer renderer(options, pictures.get());
    const RenderFileFunction render = [&renderer](const std::string& path, int index,
                                                  const std::string& shown) {
        return renderer.RenderFile(path, index, shown);
    };
    int status = kExitLoaded;
    int index = 1;
    for (const std::string& file : options.files) {
        const int fileStatus = IsRemoteFile(file) ? archive->Render(file, render, index)
                                                  : renderer.RenderFile(file, index++);
        if (fileStatus == kExitCantCreate)
            return kExitCantCreate;
        if (status == kExitLoaded)
            status = fileStatus;
    }
    return status;
}
