// Fetching from a DICOMweb archive beside curl, against a loopback Orthanc in the same run:
//   - the first image of a series: Tavimo lists the series (QIDO-RS), fetches its first instance
//     (WADO-RS) and loads it from memory, beside one curl process fetching that instance:
//     through a new client, through the client that listed the studies, and with the series'
//     listing made ahead as the viewer makes it when a study's series are listed.
//     Goal: at most 1.5 x.
//   - the whole series: Tavimo's prefetch (CSeriesFetcher, from the first slice on: that slice
//     on its own, then the series in one answer) beside one curl process fetching the same
//     instances one after another over one connection. Goal: at most 1 x.
// Usage: dicomweb_bench FOLDER [ROUNDS]: FOLDER's *.dcm (one series, as bench/make_series
// writes it) are uploaded first. Wall-clock seconds, the two sides timed in turn in each round;
// medians reported.
#include "imaging/DicomLoader.h"
#include "network/DicomWebClient.h"
#include "network/SeriesFetcher.h"
#include "platform/MemoryFile.h"
#include "platform/TextEncoding.h"
#include "tests/support/OrthancServer.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

using namespace network;

namespace {

DicomWebServer Login(const QUrl& root) {
    QString error;
    return *ParseServerLine(root.toString() + QStringLiteral(" user=%1 password=%2 orthanc")
                                                  .arg(fixtures::OrthancServer::kUser,
                                                       fixtures::OrthancServer::kPassword),
                            &error);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds that curl takes to fetch urls one after another, each to /dev/null.
double Curl(const QStringList& urls, const QString& config) {
    QFile file(config);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral("user = \"%1:%2\"\nheader = \"Accept: multipart/related; "
                              "type=\\\"application/dicom\\\"\"\nsilent\nfail\n")
                   .arg(fixtures::OrthancServer::kUser, fixtures::OrthancServer::kPassword)
                   .toUtf8());
    for (const QString& url : urls)
        file.write(QStringLiteral("url = \"%1\"\noutput = \"/dev/null\"\n").arg(url).toUtf8());
    file.close();
    QElapsedTimer timer;
    timer.start();
    const int status = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-K"), config});
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (status != 0)
        std::fprintf(stderr, "dicomweb_bench: curl ended with %d\n", status);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dicomweb_bench FOLDER [ROUNDS]\n");
        return 64;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    fixtures::OrthancServer server;
    if (!server.Running()) {
        std::fprintf(stderr, "dicomweb_bench: %s\n", server.Failure().c_str());
        return 1;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        files.push_back(entry.path());
    for (const auto& file : files) {
        if (!server.Upload(file)) {
            std::fprintf(stderr, "dicomweb_bench: %s not stored\n", file.c_str());
            return 1;
        }
    }
    CDicomWebClient lister(Login(server.DicomWebRoot()));
    auto [studies, error] = WaitFor<std::vector<RemoteStudy>>(
        [&](auto done) { lister.SearchStudies({}, 0, 10, done); });
    auto [series, seriesError] = WaitFor<std::vector<RemoteSeries>>(
        [&](auto done) { lister.ListSeries(studies.at(0).uid, done); });
    const QString study = studies.at(0).uid;
    const QString seriesUid = series.at(0).uid;
    auto [instances, instancesError] = WaitFor<std::vector<RemoteInstance>>(
        [&](auto done) { lister.ListInstances(study, seriesUid, done); });
    QStringList urls;
    std::vector<QString> uids;
    for (const RemoteInstance& instance : instances) {
        uids.push_back(instance.uid);
        urls.push_back(lister
                           .ResourceUrl(QStringLiteral("studies/%1/series/%2/instances/%3")
                                            .arg(study, seriesUid, instance.uid))
                           .toString());
    }
    std::printf("series: %zu instances of %s\n", uids.size(), qPrintable(seriesUid));
    const QString config = QString::fromStdString(
        (std::filesystem::temp_directory_path() / "tavimo-dicomweb-bench.curl").string());

    // The first image's phases, in seconds: listing the series (QIDO-RS), fetching its first
    // instance (WADO-RS), loading it from memory, and the whole.
    struct Phases {
        std::vector<double> list, fetch, load, whole;
    };
    // The first image through a client of its own (a new QNetworkAccessManager: its thread and
    // connection made on the way), or through the client that listed the studies and series, as
    // in the viewer, where the server's client lives as long as its item.
    auto firstImage = [&](std::unique_ptr<CDicomWebClient> own, Phases& phases) {
        QElapsedTimer timer;
        timer.start();
        CDicomWebClient& client = own ? *own : lister;
        auto [listed, listError] = WaitFor<std::vector<RemoteInstance>>(
            [&](auto done) { client.ListInstances(study, seriesUid, done); });
        const double list = timer.nsecsElapsed() / 1e9;
        auto [bytes, fetchError] = WaitFor<QByteArray>([&](auto done) {
            client.RetrieveInstance({study, seriesUid, listed.at(0).uid}, done);
        });
        const double fetch = timer.nsecsElapsed() / 1e9;
        const auto file = platform::MemoryFile::Create({bytes.data(), size_t(bytes.size())});
        const LoadResult result = LoadDicomFrame(platform::FromUtf8(file->Path()));
        const double whole = timer.nsecsElapsed() / 1e9;
        phases.list.push_back(list);
        phases.fetch.push_back(fetch - list);
        phases.load.push_back(whole - fetch);
        phases.whole.push_back(whole);
        if (!result.Shown())
            std::fprintf(stderr, "dicomweb_bench: first image not shown\n");
    };
    Phases coldFirst, warmFirst, aheadFirst;
    std::vector<double> curlFirst, curlAll, tavimoAll;
    size_t peakCache = 0;
    for (int round = 0; round < rounds; ++round) {
        curlFirst.push_back(Curl({urls.front()}, config));
        firstImage(std::make_unique<CDicomWebClient>(Login(server.DicomWebRoot())), coldFirst);
        firstImage(nullptr, warmFirst);
        // As the viewer does once the study's series are listed: each series' instances listed
        // ahead while the reader chooses one.
        lister.ListInstancesAhead(study, seriesUid);
        WaitUntil([&] { return lister.HoldsListing(study, seriesUid); }, 600000);
        firstImage(nullptr, aheadFirst);
        curlAll.push_back(Curl(urls, config));
        {
            QElapsedTimer timer;
            timer.start();
            CDicomWebClient client(Login(server.DicomWebRoot()));
            CInstanceCache cache;
            CSeriesFetcher fetcher(client, cache);
            fetcher.SetSeries(study, seriesUid, uids);
            // An event loop of its own, as the viewer's: WaitUntil sleeps 10 ms between turns,
            // which each transfer would wait for.
            QEventLoop loop;
            QObject::connect(&fetcher, &CSeriesFetcher::progress, &loop,
                             [&](size_t held, size_t total) {
                                 if (held == total)
                                     loop.quit();
                             });
            QTimer::singleShot(600000, &loop, &QEventLoop::quit);
            fetcher.Show(0);
            loop.exec();
            tavimoAll.push_back(timer.nsecsElapsed() / 1e9);
            peakCache = std::max(peakCache, cache.Bytes());
        }
    }
    for (const auto& [name, phases] :
         {std::pair("new client", &coldFirst), std::pair("the listing's client", &warmFirst),
          std::pair("the series listed ahead", &aheadFirst)}) {
        std::printf("first image, %s: tavimo %.4f s (list %.4f, fetch %.4f, load %.4f), curl "
                    "%.4f s, ratio %.2f (goal <= 1.5)\n",
                    name, Median(phases->whole), Median(phases->list), Median(phases->fetch),
                    Median(phases->load), Median(curlFirst),
                    Median(phases->whole) / Median(curlFirst));
    }
    std::printf("whole series: tavimo prefetch %.3f s, curl one after another %.3f s, ratio %.2f "
                "(goal <= 1)\n",
                Median(tavimoAll), Median(curlAll), Median(tavimoAll) / Median(curlAll));
    std::printf("memory: the series held %.1f MiB in the cache, bound %.0f MiB\n",
                peakCache / 1048576.0, CInstanceCache::kDefaultBound / 1048576.0);
    return 0;
}
