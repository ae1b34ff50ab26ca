// Starts either the viewer's dialog or a bare dialog with the same controls, and ends the
// process at the dialog's first paint; or, given a file, the viewer opening the file or a bare
// window showing a picture of it, and ends the process when that picture is first painted.
// bench/startup.sh times them as whole processes.
#include "app/TavimoApp.h"
#include "app/TavimoDlg.h"
#include "app/Viewport.h"
#include "platform/TextEncoding.h"

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Ends the process as soon as the watched widget paints for the first time.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            std::_Exit(0);
        return false;
    }
};

// Ends the process when the viewport first paints the file's picture: a picture painted while the
// load still runs is the notice that names the file loading, not its image.
class FirstPicture : public QObject {
public:
    FirstPicture(const CTavimoDlg& dialog, const CViewport& view)
        : m_dialog(dialog), m_view(view) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_view.Picture().isNull() && !m_dialog.Loading())
            std::_Exit(0);
        return false;
    }

private:
    const CTavimoDlg& m_dialog;
    const CViewport& m_view;
};

// A bare window that paints a picture read from a PNG file.
class PictureWindow : public QWidget {
public:
    explicit PictureWindow(const char* png) : m_picture(QString::fromLocal8Bit(png)) {
        resize(m_picture.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawImage(0, 0, m_picture);
        std::_Exit(m_picture.isNull() ? 1 : 0);
    }

private:
    QImage m_picture;
};

// The same kinds and number of controls as the viewer's dialog, with none of its work.
void AddBareControls(QDialog& dialog) {
    new QTreeWidget(&dialog);
    new QTreeWidget(&dialog);
    new QGroupBox(QStringLiteral("Window/Level"), &dialog);
    for (const char* caption : {"User Defined", "Lung(-700,1600)", "Bone(100,2000)", "Default",
                                "Soft Tissue(30,300)", "Mixt(-400,1600)"})
        new QRadioButton(QString::fromLatin1(caption), &dialog);
    for (int i = 0; i < 2; ++i)
        new QSlider(Qt::Horizontal, &dialog);
    for (int i = 0; i < 3; ++i)
        new QLineEdit(&dialog);
    for (const char* text : {"Level", "Width", "Zoom", "0%", "OK"})
        new QLabel(QString::fromLatin1(text), &dialog);
    dialog.resize(898, 704);
}

} // namespace

int main(int argc, char** argv) {
    const bool withFile = argc == 3 && (!std::strcmp(argv[1], "tavimo-file") ||
                                        !std::strcmp(argv[1], "bare-picture"));
    if (!withFile &&
        (argc != 2 || (std::strcmp(argv[1], "tavimo") && std::strcmp(argv[1], "bare")))) {
        std::fprintf(stderr,
                     "usage: startup_probe tavimo|bare|tavimo-file FILE|bare-picture PNG\n");
        return 64;
    }
    CTavimoApp app(argc, argv);
    if (std::strcmp(argv[1], "bare-picture") == 0) {
        PictureWindow window(argv[2]);
        window.show();
        return app.exec();
    }
    FirstPaint firstPaint;
    if (std::strcmp(argv[1], "tavimo-file") == 0) {
        CTavimoDlg dialog;
        auto* view = dialog.findChild<CViewport*>(QStringLiteral("IDC_VIEW"));
        FirstPicture firstPicture(dialog, *view);
        view->installEventFilter(&firstPicture);
        dialog.OpenPath(platform::FromUtf8KeepingBytes(argv[2]));
        return dialog.exec();
    }
    if (std::strcmp(argv[1], "tavimo") == 0) {
        CTavimoDlg dialog;
        dialog.installEventFilter(&firstPaint);
        return dialog.exec();
    }
    QDialog dialog;
    AddBareControls(dialog);
    dialog.installEventFilter(&firstPaint);
    return dialog.exec();
}
