// The pictures module (libtavimo-pictures.so): tavimo-render's --png pictures and --roi
// statistics, drawn by the viewer's own composer and encoded by Qt's image writers. It alone
// links Qt Gui (PictureMaker.h).
#include "display/DefaultWindow.h"
#include "display/ViewportComposer.h"
#include "display/WindowPresets.h"
#include "display/WindowedPicture.h"
#include "tools/PictureMaker.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cmath>

namespace {

using Image = Zentrel::CGrayImage<unsigned short>;

// The PNG writer's quality, which it maps to zlib's compression level 2: a third of the default
// level's time on noisy images for about 1 % more bytes.
constexpr int kPngQuality = 70;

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
std::string RegionLines(const std::vector<Measurement>& regions, const StudyInfo& info,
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

class CModulePictureMaker final : public CPictureMaker {
public:
    CModulePictureMaker(const RenderOptions& options, char* argv0);

    std::string RegionText(const LoadResult& result) override;
    Encoded Picture(const LoadResult& result) override;

private:
    // The picture of a loaded frame, or a null image with reason set.
    QImage Drawn(const LoadResult& result, std::string& reason);
    // The viewport picture of image (the gray or the colour image) in view.
    template <typename AnyImage>
    QImage ViewportPicture(const AnyImage& image, const ViewSettings& view, const StudyInfo& info);
    CViewportComposer& Composer();

    const RenderOptions& m_options;
    char* m_arguments[2];
    int m_argumentCount = 1;
    std::unique_ptr<QGuiApplication> m_application; // made for texts: their font
    std::unique_ptr<CViewportComposer> m_composer;  // made for the first picture
};

// Only texts need a GUI application (for their font), and they need no display: pictures
// without texts and region statistics run without one, and without the platform's messages.
CModulePictureMaker::CModulePictureMaker(const RenderOptions& options, char* argv0)
    : m_options(options), m_arguments{argv0, nullptr} {
    if (m_options.pngPattern.empty() || !m_options.texts || QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_application = std::make_unique<QGuiApplication>(m_argumentCount, m_arguments);
}

std::string CModulePictureMaker::RegionText(const LoadResult& result) {
    return RegionLines(m_options.regions, result.info, result.image.AsGray());
}

CPictureMaker::Encoded CModulePictureMaker::Picture(const LoadResult& result) {
    Encoded encoded;
    const QImage picture = Drawn(result, encoded.reason);
    if (picture.isNull())
        return encoded;
    encoded.drawn = true;
    encoded.bytes = EncodedPicture(picture, m_options, encoded.reason);
    return encoded;
}

CViewportComposer& CModulePictureMaker::Composer() {
    if (!m_composer)
        m_composer = std::make_unique<CViewportComposer>(QGuiApplication::font());
    return *m_composer;
}

template <typename AnyImage>
QImage CModulePictureMaker::ViewportPicture(const AnyImage& image, const ViewSettings& view,
                                            const StudyInfo& info) {
    CDIBSectionLite surface;
    surface.Create24Bit(image.m_nWidth, image.m_nHeight);
    return Composer().Compose(image, surface, view, info);
}

QImage CModulePictureMaker::Drawn(const LoadResult& result, std::string& reason) {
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

} // namespace

extern "C" __attribute__((visibility("default"))) CPictureMaker*
TavimoMakePictureMaker(const RenderOptions& options, char* argv0) {
    return new CModulePictureMaker(options, argv0);
}
