// Starts either the viewer's dialog or a bare dialog with the same controls, and ends the
// process at the dialog's first paint. bench/startup.sh times both as whole processes.
#include "app/TavimoApp.h"
#include "app/TavimoDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
    if (argc != 2 || (std::strcmp(argv[1], "tavimo") && std::strcmp(argv[1], "bare"))) {
        std::fprintf(stderr, "usage: startup_probe tavimo|bare\n");
        return 64;
    }
    CTavimoApp app(argc, argv);
    FirstPaint firstPaint;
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
