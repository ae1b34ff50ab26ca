#include "app/TavimoApp.h"

#include "app/QtMessageBox.h"
#include "app/TavimoDlg.h"
#include "network/DicomWebServer.h"

#include <iostream>

CTavimoApp::CTavimoApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Profile values would live under this organisation; the viewer stores nothing.
    setOrganizationName(QStringLiteral("本機 AppWizard 所產生的應用程式"));
    setWindowIcon(TavimoIcon());
}

bool CTavimoApp::InitInstance(const std::optional<std::wstring>& path, const QStringList& servers) {
    network::ServerList list = network::ReadServers(
        network::ServersFilePath(), std::vector<QString>(servers.begin(), servers.end()));
    for (const QString& error : list.errors)
        std::cerr << "tavimo: " << error.toStdString() << '\n';
    CQtMessageBox messageBox;
    platform::MessageBoxSink* previous = platform::SetMessageBoxSink(&messageBox);
    {
        CTavimoDlg dialog;
        dialog.SetServers(std::move(list.servers));
        if (path)
            dialog.OpenPath(*path);
        dialog.exec();
    }
    platform::SetMessageBoxSink(previous);
    return false;
}

// The resources are compiled into this static library, whose linking keeps only the objects that
// something refers to: initialising them by name makes the program refer to them.
static void InitResources() {
    Q_INIT_RESOURCE(tavimo);
}

QIcon TavimoIcon() {
    InitResources();
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/tavimo/tavimo-%1.png").arg(size), QSize(size, size));
    return icon;
}
