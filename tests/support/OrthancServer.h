#pragma once

#include "tests/support/DicomFixtures.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <initializer_list>
#include <memory>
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

// A series of five 4 x 4 CT slices, instance numbers 1 to 5 at heights 2, 4, 1, 5, 3 along an
// axial normal (body order: 4, 2, 5, 1, 3), instance n's samples 1024 + 100 * (n - 1); patient
// DOE^JANE, P26, studied on 2024-01-02.
inline const std::string kRemoteStudy = "1.2.826.0.1.3680043.9.7.30.1";
inline const std::string kRemoteSeries = "1.2.826.0.1.3680043.9.7.30.1.1";
inline constexpr int kRemoteSlices = 5;
// Uploads that series to server; whether every slice was accepted.
bool UploadSeries(OrthancServer& server);

// The one server of a test program's suite: Start (from SetUpTestSuite) starts it and stores
// the shared samples named and UploadSeries' series; Stop (from TearDownTestSuite) ends it.
struct SharedOrthanc {
    std::unique_ptr<OrthancServer> server;
    bool loaded = false;
    void Start(std::initializer_list<const char*> samples);
    void Stop() { server.reset(); }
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

// REQUIRE_ORTHANC for a SharedOrthanc, which also needs the samples and its uploads.
#define REQUIRE_SHARED_ORTHANC(shared)                                                             \
    do {                                                                                           \
        SKIP_WITHOUT_SAMPLES();                                                                    \
        REQUIRE_ORTHANC(*(shared).server);                                                         \
        ASSERT_TRUE((shared).loaded) << "the samples were not stored";                             \
    } while (false)
