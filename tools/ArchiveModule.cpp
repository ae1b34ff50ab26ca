// The archive module (libtavimo-archive.so): tavimo-render's WADO-RS URLs, fetched through Qt
// Network, which it alone links (ArchiveSession.h).
#include "network/DicomWebServer.h"
#include "tools/ArchiveSession.h"
#include "tools/RemoteRender.h"

#include <QCoreApplication>

#include <iostream>
#include <optional>
#include <unistd.h>

namespace {

// The servers of --server-config, whose credentials WADO-RS URLs use; nothing when the file
// cannot be read (with a line on standard error).
std::optional<network::ServerList> ReadServerConfig(const std::string& path) {
    if (!path.empty() && access(path.c_str(), R_OK) != 0) {
        std::cerr << "tavimo-render: " << path << ": cannot be read" << std::endl;
        return std::nullopt;
    }
    network::ServerList servers = network::ReadServers(QString::fromStdString(path), {});
    for (const QString& error : servers.errors)
        std::cerr << "tavimo-render: " << error.toStdString() << std::endl;
    return servers;
}

class CModuleArchiveSession final : public CArchiveSession {
public:
    CModuleArchiveSession(network::ServerList servers, char* argv0)
        : m_servers(std::move(servers)), m_arguments{argv0, nullptr} {
        // URLs are fetched through Qt Network, which needs an application object.
        if (!QCoreApplication::instance())
            m_application = std::make_unique<QCoreApplication>(m_argumentCount, m_arguments);
    }

    int Render(const std::string& url, const RenderFileFunction& render, int& index) override {
        return RenderRemote(url, m_servers.servers, render, index);
    }

    int PrintSeries(const std::string& url, std::ostream& out) override {
        return PrintRemoteSeries(url, m_servers.servers, out);
    }

private:
    network::ServerList m_servers;
    char* m_arguments[2];
    int m_argumentCount = 1;
    std::unique_ptr<QCoreApplication> m_application;
};

} // namespace

extern "C" __attribute__((visibility("default"))) CArchiveSession*
TavimoOpenArchiveSession(const RenderOptions& options, char* argv0) {
    std::optional<network::ServerList> servers = ReadServerConfig(options.serverConfig);
    return servers ? new CModuleArchiveSession(std::move(*servers), argv0) : nullptr;
}
