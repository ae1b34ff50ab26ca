#include "tools/FileRenderer.h"

#include "display/DefaultWindow.h"
#include "display/WindowPresets.h"
#include "display/WindowedPicture.h"
#include "imaging/DicomLoader.h"
#include "platform/OutputFile.h"
#include "platform/StandardInput.h"
#include "platform/TextEncoding.h"
#include "tools/InfoRecord.h"
#include "tools/OutputPattern.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cmath>
#include <cstring>
#include <iostream>

namespace {

using Image = Zentrel::CGrayImage<unsigned short>;

// The most standard input may hold: more than any single DICOM file a pipeline passes on, and
// little enough to hold in memory.
constexpr size_t kMaxStandardInput = size_t{1} << 30;

// The PNG writer's quality, which it maps to zlib's compression level 2: a third of the default
// level's time on noisy images for about 1 % more bytes.
constexpr int kPngQuality = 70;

// How file is named in reports: standard input by that name.
std::string ShownName(const std::string& file) {
    return file == kStandardInput ? "standard input" : file;
}

template <typename Value> void AppendLittleEndian(std::string& bytes, Value value) {
    char word[sizeof(Value)];
    std::memcpy(word, &value, sizeof(Value));
    bytes.append(word, sizeof(Value)); // the build targets little-endian machines only
}

// The gray image's samples, or with --raw-type the modality values themselves.
std::string RawBytes(const Image& image, RawType type, const ExactValues* exact) {
    std::string bytes;
    bytes.reserve(image.size() * (type == RawType::Float32 ? 4 : 2));
    for (size_t i = 0; i < image.size(); ++i) {
        const int value = image[i] - kModalityOffset;
        if (type == RawType::Samples)
            // A spread frame's samples are not value + 1024: written as they would be.
            AppendLittleEndian(bytes,
                               exact && !exact->scale.IsIdentity()
                                   ? static_cast<unsigned short>(std::clamp<double>(
                                         std::round(exact->At(i)) + kModalityOffset, 0, kMaxSample))
                                   : image[i]);
        else if (type == RawType::Int16)
            AppendLittleEndian(bytes,
                               static_cast<int16_t>(std::clamp<double>(
                                   exact ? std::round(exact->At(i)) : value, -32768, 32767)));
        else
            AppendLittleEndian(bytes, static_cast<float>(exact ? exact->At(i) : value));
    }
    return bytes;
}

// A colour image's pixels, row-major, 8-bit red, green, blue each.
std::string RawBytes(const Zentrel::CColourImage& image) {
    using Zentrel::CColourImage;
    std::string bytes;
    bytes.reserve(image.size() * 3);
    for (uint32_t pixel : image) {
        bytes.push_back(static_cast<char>(CColourImage::Red(pixel)));
        bytes.push_back(static_cast<char>(CColourImage::Green(pixel)));
        bytes.push_back(static_cast<char>(CColourImage::Blue(pixel)));
    }
    return bytes;
}

// The window that --png draws a gray image with: the preset's, the "Default" one (the file's
// first stored window or table, or the one spanning the image's values), the file's N-th stored
// window, the image's span, or the one given. Nothing, with reason set, when the file lacks the
// stored window asked for.
std::optional<ExactWindow> ChosenWindow(const RenderOptions& options, const StudyInfo& info,
                                        const Image& image, std::string& reason) {
    auto exact = [](const Window& window) {
        return ExactWindow{double(window.level), double(window.width), window.lut};
    };
    if (options.minMax) {
        if (!image.empty())
            return exact(SpanningWindow(image, ScaleOf(info.exactValues.get())));
    } else if (options.preset == "default") {
        if (const std::optional<Window> window = DefaultWindow(info, image))
            return exact(*window);
    }
    for (const WindowPreset& preset : kWindowPresets)
        if (preset.name == options.preset)
            return ExactWindow{double(preset.level), double(preset.width), nullptr};
    if (options.storedWindow == 0)
        return ExactWindow{options.level, options.width, nullptr};
    if (static_cast<size_t>(options.storedWindow) > info.storedWindows.size()) {
        reason = "stores " + std::to_string(info.storedWindows.size()) + " window(s), not " +
                 std::to_string(options.storedWindow);
        return std::nullopt;
    }
    const StoredWindow& stored = info.storedWindows[size_t(options.storedWindow) - 1];
    return ExactWindow{stored.center, stored.width, stored.lut};
}

// The view that the viewport picture and the texts name: the window in whole units, as the
// viewer takes it.
ViewSettings WholeView(const RenderOptions& options, const ExactWindow& window) {
    ViewSettings view = options.view;
    view.level = static_cast<int>(std::lround(window.level));
    view.width = static_cast<int>(std::lround(window.width));
    view.lut = window.lut;
    view.texts = options.texts;
    return view;
}

// The size picture takes in a box, its aspect ratio kept (each side at least 1).
QSize FittedSize(QSize picture, ViewportSize box) {
    const QSize fitted = picture.scaled(box.width, box.height, Qt::KeepAspectRatio);
    return {std::max(fitted.width(), 1), std::max(fitted.height(), 1)};
}

// picture fitted into box: smoothed when it shrinks, each pixel a block when it grows (as the
// viewer enlarges), in its own format.
QImage Fitted(const QImage& picture, ViewportSize box) {
    const QSize size = FittedSize(picture.size(), box);
    const bool shrinks = size.width() < picture.width();
    return picture
        .scaled(size, Qt::IgnoreAspectRatio,
                shrinks ? Qt::SmoothTransformation : Qt::FastTransformation)
        .convertToFormat(picture.format());
}

const char* FormatName(PictureFormat format) {
    switch (format) {
    case PictureFormat::Pgm:
        return "pgm";
    case PictureFormat::Ppm:
        return "ppm";
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Tiff:
        return "tiff";
    case PictureFormat::Png:
        break;
    }
    return "png";
}

// The picture in the format asked for, or nothing with reason set. A gray picture (every picture
// of a gray image without overlays in colour) is written with one channel: the same pixels, a
// third of the data to compress, which is most of a picture's cost.
std::optional<std::string> EncodedPicture(const QImage& picture, const RenderOptions& options,
                                          std::string& reason) {
    QImage written = picture;
    if (picture.format() == QImage::Format_RGB32 && picture.allGray())
        written = picture.convertToFormat(QImage::Format_Grayscale8);
    if (options.format == PictureFormat::Ppm)
        written = written.convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, FormatName(options.format));
    if (options.format == PictureFormat::Png)
        writer.setQuality(kPngQuality);
    else if (options.quality >= 0)
        writer.setQuality(options.quality);
    if (!writer.write(written)) {
        reason = writer.error() == QImageWriter::UnsupportedFormatError
                     ? std::string("this system has no ") + FormatName(options.format) +
                           " writer for Qt (package qt6-image-formats-plugins)"
                     : writer.errorString().toStdString();
        return std::nullopt;
    }
    return bytes.toStdString();
}

// The lines the viewer shows beside each region, after a line naming the region; a colour image
// gives the area alone.
std::string RegionText(const std::vector<Measurement>& regions, const StudyInfo& info,
                       const Image* gray) {
    std::string text;
    for (const Measurement& measurement : regions) {
        const Region region = RegionOf(measurement);
        text += QStringLiteral("roi: %1:%2,%3,%4,%5\n")
                    .arg(region.shape == RegionShape::Ellipse ? "ellipse" : "rect")
                    .arg(region.x)
                    .arg(region.y)
                    .arg(region.width)
                    .arg(region.height)
                    .toStdString();
        for (const QString& line :
             MeasurementLines(measurement, info.pixelSize, gray ? *gray : Image(),
                              gray ? info.exactValues.get() : nullptr, info.hounsfieldUnits))
            text += line.toStdString() + '\n';
    }
    return text;
}

// The one line on standard error for a file that failed: "tavimo-render: FILE: reason".
void ReportFailure(const std::string& file, const std::string& reason) {
    std::cerr << "tavimo-render: " << ShownName(file) << ": " << reason << std::endl;
}

// Writes bytes to output; on failure reports why and gives false.
bool Write(const std::string& output, std::string_view bytes) {
    const std::string reason = platform::WriteOutput(output, bytes);
    if (reason.empty())
        return true;
    std::cerr << "tavimo-render: cannot write "
              << (output == kStandardOutput ? "standard output" : output) << ": " << reason
              << std::endl;
    return false;
}

// A file not shown gives its one line on standard error: the reason in words, with the
// toolkit's own text after it where the toolkit gave one.
void ReportLoad(const std::string& file, const LoadResult& result) {
    if (result.Shown())
        return;
    ReportFailure(file, result.condition.empty() ? result.reason
                                                 : result.reason + " (" + result.condition + ")");
}

} // namespace

CFileRenderer::CFileRenderer(const RenderOptions& options) : m_options(options) {}

CFileRenderer::~CFileRenderer() = default;

CViewportComposer& CFileRenderer::Composer() {
    if (!m_composer)
        m_composer = std::make_unique<CViewportComposer>(QGuiApplication::font());
    return *m_composer;
}

template <typename AnyImage>
QImage CFileRenderer::ViewportPicture(const AnyImage& image, const ViewSettings& view,
                                      const StudyInfo& info) {
    CDIBSectionLite surface;
    surface.Create24Bit(image.m_nWidth, image.m_nHeight);
    return Composer().Compose(image, surface, view, info);
}

QImage CFileRenderer::Picture(const LoadResult& result, std::string& reason) {
    const Zentrel::CColourImage* colour = result.image.AsColour();
    const Image* gray = result.image.AsGray();
    std::optional<ExactWindow> window = ExactWindow{};
    if (gray && !(window = ChosenWindow(m_options, result.info, *gray, reason)))
        return {};
    const ViewSettings view = WholeView(m_options, *window);
    if (m_options.size == PictureSize::Viewport)
        return colour ? ViewportPicture(*colour, view, result.info)
                      : ViewportPicture(*gray, view, result.info);
    QImage picture = colour ? ColourPicture(*colour)
                            : WindowedPicture(*gray, *window, m_options.depth,
                                              ScaleOf(result.info.exactValues.get()));
    if (colour && m_options.depth == 16)
        picture = picture.convertToFormat(QImage::Format_RGBX64);
    // Fitted and given its overlays as the image lies, then turned as the screen shows it, so
    // that the box and the texts are the screen's.
    const ViewTransform& turn = m_options.view.transform;
    if (m_options.size == PictureSize::Fit)
        picture = Fitted(picture, turn.SwapsSides() ? ViewportSize{m_options.fitBox.height,
                                                                   m_options.fitBox.width}
                                                    : m_options.fitBox);
    // A 16-bit picture holds the windowed image alone.
    const bool overlays = view.overlays && !result.info.overlays.empty() && m_options.depth == 8;
    if (overlays) {
        picture = picture.convertToFormat(QImage::Format_RGB32);
        CViewportComposer::DrawOverlayPlanes(picture, result.info.overlays, result.image.Width(),
                                             result.image.Height());
    }
    picture = TurnedPicture(picture, turn);
    if (!m_options.texts)
        return picture;
    picture = picture.convertToFormat(QImage::Format_RGB32);
    Composer().Label(picture, result.info, colour ? nullptr : &view);
    return picture;
}

std::optional<std::wstring> CFileRenderer::LoadPath(const std::string& file) {
    if (file != kStandardInput)
        return platform::FromUtf8KeepingBytes(file);
    std::string reason;
    const std::optional<std::string> bytes = platform::ReadStandardInput(kMaxStandardInput, reason);
    if (bytes)
        m_standardInput = platform::MemoryFile::Create(*bytes, "standard-input");
    if (!m_standardInput) {
        ReportFailure(file, bytes ? std::string("cannot be held in memory: ") + std::strerror(errno)
                                  : reason);
        return std::nullopt;
    }
    return platform::FromUtf8KeepingBytes(m_standardInput->Path());
}

int CFileRenderer::RenderFile(const std::string& source, int index, const std::string& shown) {
    const std::optional<std::wstring> path = LoadPath(source);
    if (!path)
        return kExitLoadFailed;
    const std::string& file = shown.empty() ? source : shown;
    LoadResult result = LoadDicomFrame(*path, m_options.frame);
    ReportLoad(file, result);
    if (!result.Decoded())
        return kExitLoadFailed;
    if (m_options.info && !Write(kStandardOutput, (m_records++ && !m_options.json ? "\n" : "") +
                                                      (m_options.json ? JsonRecord(file, result)
                                                                      : TextRecord(file, result))))
        return kExitCantCreate;
    if (!result.Shown())
        return kExitNotFilled;
    int status = WriteFrame(file, index, m_options.frame, result);
    for (int frame = 1;
         m_options.allFrames && status == kExitLoaded && frame < result.info.frameCount; ++frame) {
        result = LoadDicomFrame(*path, frame, std::move(result.image));
        ReportLoad(file, result);
        if (!result.Shown())
            return result.Decoded() ? kExitNotFilled : kExitLoadFailed;
        status = WriteFrame(file, index, frame, result);
    }
    return status;
}

int CFileRenderer::WriteFrame(const std::string& file, int index, int frame,
                              const LoadResult& result) {
    const Zentrel::CColourImage* colour = result.image.AsColour();
    const Image* gray = result.image.AsGray();
    if (!m_options.regions.empty() &&
        !Write(kStandardOutput, RegionText(m_options.regions, result.info, gray)))
        return kExitCantCreate;
    if (!m_options.rawPattern.empty() &&
        !Write(ExpandPattern(m_options.rawPattern, file, index, frame + 1),
               colour ? RawBytes(*colour)
                      : RawBytes(*gray, m_options.rawType, result.info.exactValues.get())))
        return kExitCantCreate;
    if (m_options.pngPattern.empty())
        return kExitLoaded;
    std::string reason;
    const QImage picture = Picture(result, reason);
    if (picture.isNull()) {
        ReportFailure(file, reason.empty() ? "needs more memory than is available for its picture"
                                           : reason);
        return kExitNotFilled;
    }
    const std::string output = ExpandPattern(m_options.pngPattern, file, index, frame + 1);
    const std::optional<std::string> bytes = EncodedPicture(picture, m_options, reason);
    if (!bytes) {
        std::cerr << "tavimo-render: cannot write "
                  << (output == kStandardOutput ? "standard output" : output) << ": " << reason
                  << std::endl;
        return kExitCantCreate;
    }
    return Write(output, *bytes) ? kExitLoaded : kExitCantCreate;
}
