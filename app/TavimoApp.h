#pragma once

#include <QApplication>
#include <QIcon>

// The application: starts the viewer's dialog, runs it, and ends when it ends.
class CTavimoApp : public QApplication {
    Q_OBJECT
public:
    CTavimoApp(int& argc, char** argv);

    // Runs the main dialog modally. Returns false, so that the program ends with the dialog.
    bool InitInstance();
};

// The application's icon at 16, 32 and 48 pixels.
QIcon TavimoIcon();
