#pragma once

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include <optional>
#include <string>

// The application: starts the viewer's dialog, runs it, and ends when it ends.
class CTavimoApp : public QApplication {
    Q_OBJECT
public:
    CTavimoApp(int& argc, char** argv);

    // Runs the main dialog modally, with the DICOMweb servers of the servers file and of
    // servers (--server values), opening path in it first when there is one. Returns false, so
    // that the program ends with the dialog. Lines naming no server are reported on standard
    // error.
    bool InitInstance(const std::optional<std::wstring>& path = std::nullopt,
                      const QStringList& servers = {});
};

// The application's icon at 16, 32 and 48 pixels.
QIcon TavimoIcon();
