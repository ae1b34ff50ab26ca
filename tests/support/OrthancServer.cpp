#include "tests/support/OrthancServer.h"

#include "tests/support/SeriesFixtures.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixtures {
namespace {

constexpr const char* kExecutable = TAVIMO_ORTHANC_VALUE;
constexpr const char* kPlugin = TAVIMO_ORTHANC_DICOMWEB_VALUE;

// A loopback TCP port nobody listens on now (the system's pick for port 0).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

QByteArray BasicAuthorization() {
    return "Basic " +
           (QByteArray(OrthancServer::kUser) + ':' + OrthancServer::kPassword).toBase64();
}

// One request to the server, waited for in a local event loop: the status code (0 when none).
int Exchange(const QUrl& url, const QByteArray* body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", BasicAuthorization());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/dicom"));
    request.setTransferTimeout(10000);
    QNetworkReply* reply = body ? manager.post(request, *body) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace

bool OrthancServer::Installed() {
    return access(kExecutable, X_OK) == 0 && access(kPlugin, R_OK) == 0;
}

OrthancServer::OrthancServer() {
    if (!Installed()) {
        m_failure = "Orthanc is not installed";
        return;
    }
    char pattern[] = "/tmp/tavimo-orthanc-XXXXXX";
    if (!mkdtemp(pattern)) {
        m_failure = "no temporary folder";
        return;
    }
    m_folder = pattern;
    // The port is free when chosen; another program may take it before the server binds it.
    for (int attempt = 0; attempt < 3 && !Running(); ++attempt) {
        if (Launch() && !WaitUntilAnswering())
            Stop();
    }
    if (!Running())
        m_failure = "Orthanc did not start: " + LogTail();
}

OrthancServer::~OrthancServer() {
    Stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool OrthancServer::Launch() {
    m_port = FreePort();
    const std::filesystem::path config = m_folder / "orthanc.json";
    std::ofstream(config) << "{\n"
                          << R"("Name": "tavimo-test", "DefaultEncoding": "Utf8",)" << '\n'
                          << R"("StorageDirectory": ")" << (m_folder / "storage").string()
                          << R"(", "IndexDirectory": ")" << (m_folder / "storage").string()
                          << "\",\n"
                          << R"("HttpPort": )" << m_port << ",\n"
                          << R"("DicomServerEnabled": false, "DicomPort": )" << FreePort() << ",\n"
                          << R"("RemoteAccessAllowed": false, "HttpCompressionEnabled": false,)"
                          << '\n'
                          << R"("AuthenticationEnabled": true, "RegisteredUsers": {")" << kUser
                          << R"(": ")" << kPassword << "\"},\n"
                          << R"("Plugins": [")" << kPlugin << "\"],\n"
                          << R"("DicomWeb": {"Enable": true, "Root": "/dicom-web/"})"
                          << "\n}\n";
    const std::string log = (m_folder / "orthanc.log").string();
    const std::string configPath = config.string();
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Its own process group, so that Stop reaches every process it starts; and gone with
        // the test process even when that one is killed.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(kExecutable, kExecutable, configPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (m_pid > 0)
        setpgid(m_pid, m_pid);
    return m_pid > 0;
}

bool OrthancServer::WaitUntilAnswering() {
    QUrl system(QStringLiteral("http://127.0.0.1/system"));
    system.setPort(m_port);
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1; // it ended (its port was taken, a bad configuration)
            return false;
        }
        if (Exchange(system, nullptr) == 200)
            return true;
        QThread::msleep(50);
    }
    return false;
}

void OrthancServer::Stop() {
    if (m_pid <= 0)
        return;
    kill(-m_pid, SIGTERM);
    const QDeadlineTimer deadline(10000);
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        QThread::msleep(20);
    }
    m_pid = -1;
}

QUrl OrthancServer::DicomWebRoot() const {
    QUrl root(QStringLiteral("http://127.0.0.1/dicom-web"));
    root.setPort(m_port);
    return root;
}

bool OrthancServer::Upload(const std::filesystem::path& file) {
    QFile input(QString::fromStdString(file.string()));
    return input.open(QIODevice::ReadOnly) && Upload(input.readAll());
}

bool OrthancServer::Upload(const QByteArray& bytes) {
    QUrl instances(QStringLiteral("http://127.0.0.1/instances"));
    instances.setPort(m_port);
    return Running() && Exchange(instances, &bytes) == 200;
}

std::string OrthancServer::LogTail() const {
    std::ifstream log(m_folder / "orthanc.log");
    std::stringstream text;
    text << log.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

bool UploadSeries(OrthancServer& server) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tavimo-series-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    bool uploaded = true;
    const double heights[kRemoteSlices] = {2, 4, 1, 5, 3};
    for (int i = 0; i < kRemoteSlices; ++i) {
        const std::filesystem::path file = folder / ("IM" + std::to_string(i));
        SliceSpec slice;
        slice.study = kRemoteStudy;
        slice.series = kRemoteSeries;
        slice.instance = i + 1;
        slice.position = std::array<double, 3>{0, 0, heights[i]};
        slice.orientation = kHeadFirst;
        slice.value = 1024 + 100 * i;
        WriteSlice(slice, file);
        uploaded = server.Upload(file) && uploaded;
    }
    std::filesystem::remove_all(folder);
    return uploaded;
}

void SharedOrthanc::Start(std::initializer_list<const char*> samples) {
    server = std::make_unique<OrthancServer>();
    if (!server->Running() || !SamplesPresent())
        return;
    loaded = UploadSeries(*server);
    for (const char* sample : samples)
        loaded = server->Upload(SamplesDir() / sample) && loaded;
}

} // namespace fixtures
