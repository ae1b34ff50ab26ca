#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace fixtures {

// A real Orthanc archive with its DICOMweb plugin, for the network tests: started on a free
// loopback port with a temporary storage folder, its DICOM port off, one user (kUser, kPassword);
// stopped, its process group killed and its folder removed when the object goes, whatever the
// test's outcome. The child also dies with the test process (PR_SET_PDEATHSIG). Needs a
// QCoreApplication (uploads go through Qt Network).
class OrthancServer {
public:
    static constexpr const char* kUser = "tavimo";
    static constexpr const char* kPassword = "secret-word";

    // Starts the server and waits until it answers; on failure Running() is false and
    // Failure() says why (the executable or plugin missing, the server's log).
    OrthancServer();
    ~OrthancServer();
    OrthancServer(const OrthancServer&) = delete;
    OrthancServer& operator=(const OrthancServer&) = delete;

    bool Running() const { return m_pid > 0; }
    const std::string& Failure() const { return m_failure; }
    // Stops the server now (a server that goes away in the middle of a test).
    void Stop();

    // http://127.0.0.1:PORT/dicom-web, without credentials.
    QUrl DicomWebRoot() const;
    // Stores a DICOM file through the REST API (POST /instances); whether it was accepted.
    bool Upload(const std::filesystem::path& file);
    bool Upload(const QByteArray& bytes);
    // Whether the Orthanc executable and its DICOMweb plugin are installed.
    static bool Installed();

private:
    bool Launch();
    bool WaitUntilAnswering();
    std::string LogTail() const;

    std::filesystem::path m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_failure;
};

} // namespace fixtures

// Skips a test when Orthanc is not installed (scripts/setup.sh all installs it) and fails it when
// the server did not start.
#define REQUIRE_ORTHANC(server)                                                                    \
    do {                                                                                           \
        if (!fixtures::OrthancServer::Installed())                                                 \
            GTEST_SKIP() << "Orthanc or its DICOMweb plugin is not installed "                     \
                            "(apt-get install orthanc orthanc-dicomweb)";                          \
        ASSERT_TRUE((server).Running()) << (server).Failure();                                     \
    } while (false)
