// The DICOMweb client against a real Orthanc with its DICOMweb plugin: one server for the test
// program, loaded with the shared samples (a Japanese and a Greek patient name, a multi-frame
// NM study) and a five-slice CT series made here.
#include "imaging/DicomLoader.h"
#include "imaging/FileMetaUid.h"
#include "network/DicomWebClient.h"
#include "network/SeriesFetcher.h"
#include "platform/MemoryFile.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/OrthancServer.h"
#include "tests/support/SeriesFixtures.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace network;

namespace {

const std::string kSeriesStudy = fixtures::kRemoteStudy;
const std::string kSeriesUid = fixtures::kRemoteSeries;
constexpr int kSlices = fixtures::kRemoteSlices;

// Builds a server line and parses it as the program does. Its last word, orthanc, becomes the
// server's name, which is why the messages expected in these tests speak of orthanc and not of a
// host and port.
DicomWebServer Login(const QUrl& root, const char* password = fixtures::OrthancServer::kPassword) {
    QString error;
    return *ParseServerLine(
        root.toString() + QStringLiteral(" user=%1 password=%2 orthanc")
                              .arg(fixtures::OrthancServer::kUser, QString::fromLatin1(password)),
        &error);
}

// One archive serves the whole suite, while each test gets a client of its own, so nothing a
// client holds passes from one test to the next. Tests that stop their server cannot use this
// fixture: the tests after them would find the archive gone.
class DicomWebServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_shared.Start({"chrH31.dcm", "chrGreek.dcm", "CT_small.dcm", "NM-MONO2-16-13x-heart"});
    }
    static void TearDownTestSuite() { s_shared.Stop(); }
    void SetUp() override {
        // Has to stand before the client is made, which reads the address through s_shared.server.
        REQUIRE_SHARED_ORTHANC(s_shared);
        m_client = std::make_unique<CDicomWebClient>(Login(s_shared.server->DicomWebRoot()));
    }

    // Turns the client's callback into a plain return: WaitFor passes in done and gives back the
    // result with the error text. An error is recorded as a failure, but the list is still
    // returned, so callers check its size before they index it.
    std::vector<RemoteStudy> Studies(const StudyQuery& query, int offset = 0, int limit = 100) {
        auto [studies, error] = WaitFor<std::vector<RemoteStudy>>(
            [&](auto done) { m_client->SearchStudies(query, offset, limit, done); });
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return studies;
    }
    std::vector<RemoteInstance> SeriesInstances() {
        auto [instances, error] = WaitFor<std::vector<RemoteInstance>>([&](auto done) {
            m_client->ListInstances(QString::fromStdString(kSeriesStudy),
                                    QString::fromStdString(kSeriesUid), done);
        });
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return instances;
    }

    static inline fixtures::SharedOrthanc s_shared;
    std::unique_ptr<CDicomWebClient> m_client;
};

// The instance's bytes loaded as the viewer loads them: a sealed memory file, nothing on disk.
LoadResult LoadBytes(const QByteArray& bytes, int frame = 0) {
    // A named local, so that the memory file lives until the load by its path has returned.
    const auto file = platform::MemoryFile::Create(std::string_view(bytes.data(), bytes.size()));
    // Widens the path one char at a time, which is right for ASCII paths only.
    return LoadDicomFrame(std::wstring(file->Path().begin(), file->Path().end()), frame);
}

std::vector<int> InstanceNumbers(const std::vector<RemoteInstance>& instances) {
    // An instance without a number counts as 0. The slices made here are numbered 1 to 5, so a
    // lost number shows up in the comparison.
    std::vector<int> numbers;
    for (const RemoteInstance& instance : instances)
        numbers.push_back(instance.number.value_or(0));
    return numbers;
}

// tavimo-render's exit status, standard output and standard error.
std::tuple<int, QString, QString> RunRender(const QStringList& arguments) {
    QProcess render;
    render.start(QStringLiteral(TAVIMO_RENDER_PATH), arguments);
    // Waits at most 60 s. A timeout is recorded and the function goes on, so the caller's checks
    // then fail as well.
    EXPECT_TRUE(render.waitForFinished(60000));
    return {render.exitCode(), QString::fromUtf8(render.readAllStandardOutput()),
            QString::fromUtf8(render.readAllStandardError())};
}

// Gives an empty string for a file that cannot be loaded.
std::string SopInstanceUid(const std::filesystem::path& file) {
    DcmFileFormat dicom;
    OFString uid;
    if (dicom.loadFile(file.c_str()).good())
        dicom.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    return uid.c_str();
}

} // namespace

TEST_F(DicomWebServerTest, ListsStudiesWithDecodedNamesNewestFirstInPages) {
    std::vector<RemoteStudy> all = Studies({});
    // The four samples and the series made here, a study each.
    ASSERT_EQ(all.size(), 5u);
    SortNewestFirst(all);
    EXPECT_EQ(all.front().date, QStringLiteral("20240102")); // the series made here
    EXPECT_EQ(all.front().patientName, QStringLiteral("DOE^JANE"));
    EXPECT_EQ(all.front().modalities, QStringLiteral("CT"));
    // The study's own character sets, decoded: ISO 2022 IR 87 (Japanese) and ISO_IR 126 (Greek).
    bool japanese = false, greek = false;
    for (const RemoteStudy& study : all) {
        japanese |= study.patientName == QStringLiteral("Yamada^Tarou=山田^太郎=やまだ^たろう");
        greek |= study.patientName == QStringLiteral("Διονυσιος");
    }
    EXPECT_TRUE(japanese);
    EXPECT_TRUE(greek);
    // Pages of two cover every study once.
    QStringList paged;
    // Offsets 0, 2 and 4 give pages of 2, 2 and 1 for the five studies.
    for (int offset = 0; offset < 6; offset += 2) {
        for (const RemoteStudy& study : Studies({}, offset, 2))
            paged.push_back(study.uid);
    }
    // Both lists are sorted because the pages come in the archive's order and all is newest first.
    // Repeats are kept, so a study listed on two pages fails the comparison just as a missing one
    // does.
    paged.sort();
    QStringList uids;
    for (const RemoteStudy& study : all)
        uids.push_back(study.uid);
    uids.sort();
    EXPECT_EQ(paged, uids);
}

// Name and dates must both match: doe alone finds the study of 20240102, doe with a range that
// ends in 2000 finds none. That study is also the one found from 20040201 on, so the one found
// within 2004 dates from January. The name matches from its start and in any case.
TEST_F(DicomWebServerTest, SearchesByNameIdAndDates) {
    const struct {
        const char* text;
        size_t found;
    } cases[] = {{"yamada", 1},
                 {"doe", 1},
                 {"nobody", 0},
                 {"id:P26", 1},
                 {"20240101-20241231", 1},
                 {"20040101-20041231", 1},
                 {"20040201-", 1},
                 {"doe 19990101-20001231", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Studies(ParseStudyQuery(QString::fromUtf8(c.text))).size(), c.found) << c.text;
}

TEST_F(DicomWebServerTest, ListsSeriesAndInstancesInBodyOrder) {
    auto [series, error] = WaitFor<std::vector<RemoteSeries>>(
        [&](auto done) { m_client->ListSeries(QString::fromStdString(kSeriesStudy), done); });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].modality, QStringLiteral("CT"));
    EXPECT_EQ(series[0].instances, kSlices);
    // The numbers follow the position of the slices and not their count, so a listing left in the
    // order of instance numbers would fail.
    EXPECT_EQ(InstanceNumbers(SeriesInstances()), (std::vector<int>{4, 2, 5, 1, 3}));
}

// A listing made ahead answers the calls made while it is on its way, and, once it has arrived,
// the next call alone, even with the archive gone; the call after that asks the archive again.
TEST(DicomWebListingAheadTest, AnswersTheNextListingOnce) {
    // A server of its own, because the test stops it halfway.
    fixtures::OrthancServer server;
    REQUIRE_ORTHANC(server);
    ASSERT_TRUE(fixtures::UploadSeries(server));
    CDicomWebClient client(Login(server.DicomWebRoot()));
    const QString study = QString::fromStdString(kSeriesStudy);
    const QString series = QString::fromStdString(kSeriesUid);
    const std::vector<int> bodyOrder{4, 2, 5, 1, 3};
    client.ListInstancesAhead(study, series);
    std::vector<std::vector<int>> answers;
    for (int i = 0; i < 2; ++i) {
        // Both calls are made before the event loop runs again, so the listing asked for above is
        // still on its way and has to answer the two of them.
        client.ListInstances(study, series, [&](auto&& instances, const QString& error) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            answers.push_back(InstanceNumbers(instances));
        });
    }
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::vector<int>>{bodyOrder, bodyOrder}));
    // The listing was used up by the calls that waited for it, so nothing is kept for a later one.
    EXPECT_FALSE(client.HoldsListing(study, series));

    client.ListInstancesAhead(study, series);
    // The server may stop only once the listing has arrived; stopped earlier, it would leave
    // nothing to hold.
    ASSERT_TRUE(WaitUntil([&] { return client.HoldsListing(study, series); }));
    server.Stop();
    auto list = [&] {
        return WaitFor<std::vector<RemoteInstance>>(
            [&](auto done) { client.ListInstances(study, series, done); });
    };
    // With the archive gone, a right answer can come only from the listing held.
    auto [held, heldError] = list();
    EXPECT_TRUE(heldError.isEmpty()) << heldError.toStdString();
    EXPECT_EQ(InstanceNumbers(held), bodyOrder);
    // The held listing was spent on the call before, so this one goes to the network and fails.
    auto [gone, goneError] = list();
    EXPECT_TRUE(gone.empty());
    EXPECT_TRUE(goneError.startsWith(QStringLiteral("cannot reach orthanc")))
        << goneError.toStdString();
}

TEST_F(DicomWebServerTest, RetrievesSingleAndMultiFrameInstances) {
    const std::vector<RemoteInstance> instances = SeriesInstances();
    ASSERT_EQ(instances.size(), size_t{kSlices});
    auto [bytes, error] = WaitFor<QByteArray>([&](auto done) {
        m_client->RetrieveInstance({QString::fromStdString(kSeriesStudy),
                                    QString::fromStdString(kSeriesUid), instances[0].uid},
                                   done);
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    LoadResult slice = LoadBytes(bytes);
    // Has to hold before the pixels are read: a load that failed need not have a gray image.
    ASSERT_EQ(slice.status, LoadStatus::LoadedGray) << slice.reason;
    EXPECT_EQ(slice.image.AsGray()->m_nWidth, 4);
    EXPECT_EQ((*slice.image.AsGray())[0], 1324); // instance 4: 1024 + 300 stored

    std::vector<RemoteStudy> nm = Studies({});
    // Finds the multi-frame sample by its modality, as its UID is not written down here.
    const auto multi = std::find_if(nm.begin(), nm.end(), [](const RemoteStudy& study) {
        return study.modalities == QStringLiteral("NM");
    });
    ASSERT_NE(multi, nm.end());
    auto [series, seriesError] = WaitFor<std::vector<RemoteSeries>>(
        [&](auto done) { m_client->ListSeries(multi->uid, done); });
    ASSERT_EQ(series.size(), 1u) << seriesError.toStdString();
    auto [frames, framesError] = WaitFor<std::vector<RemoteInstance>>(
        [&](auto done) { m_client->ListInstances(multi->uid, series[0].uid, done); });
    ASSERT_EQ(frames.size(), 1u) << framesError.toStdString();
    EXPECT_EQ(frames[0].frames, 13);
    auto [nmBytes, nmError] = WaitFor<QByteArray>([&](auto done) {
        m_client->RetrieveInstance({multi->uid, series[0].uid, frames[0].uid}, done);
    });
    ASSERT_TRUE(nmError.isEmpty()) << nmError.toStdString();
    // Frames count from 0, so 12 is the last of the 13.
    const LoadResult last = LoadBytes(nmBytes, 12);
    EXPECT_EQ(last.status, LoadStatus::LoadedGray) << last.reason;
    EXPECT_EQ(last.info.frameCount, 13);
}

TEST_F(DicomWebServerTest, PrefetchesTheNeighboursOfTheShownSlice) {
    const std::vector<RemoteInstance> instances = SeriesInstances();
    std::vector<QString> uids;
    for (const RemoteInstance& instance : instances)
        uids.push_back(instance.uid);
    // Declared before the fetcher and so destroyed after it, as the fetcher works on this cache.
    CInstanceCache cache;
    CSeriesFetcher fetcher(*m_client, cache);
    fetcher.SetSeries(QString::fromStdString(kSeriesStudy), QString::fromStdString(kSeriesUid),
                      uids);
    std::vector<size_t> arrived;
    QObject::connect(&fetcher, &CSeriesFetcher::arrived,
                     [&](size_t index) { arrived.push_back(index); });
    // Starts in the middle of the five slices, so there are neighbours to fetch on both sides.
    fetcher.Show(2);
    // Held counts the prefetched slices too; the wait ends when all five are in the cache, though
    // one alone was asked for.
    ASSERT_TRUE(WaitUntil([&] { return fetcher.Held() == uids.size(); }));
    EXPECT_EQ(arrived, std::vector<size_t>{2}); // only the shown slice is announced
    const QByteArray* held = cache.Find(fetcher.Key(4));
    ASSERT_TRUE(held);
    EXPECT_EQ(LoadBytes(*held).status, LoadStatus::LoadedGray);
    fetcher.Show(4); // held: announced without a transfer
    ASSERT_TRUE(WaitUntil([&] { return arrived.size() == 2; }));
    EXPECT_EQ(arrived.back(), 4u);
}

// The whole series in one answer: a part for each of its instances, each one the viewer loads.
TEST_F(DicomWebServerTest, RetrievesAWholeSeriesInOneAnswer) {
    // Sets, because the parts may come in another order than the listing. A set hides a part sent
    // twice, which is why the number of parts is checked as well.
    std::set<std::string> listed;
    for (const RemoteInstance& instance : SeriesInstances())
        listed.insert(instance.uid.toStdString());
    std::set<std::string> received;
    QEventLoop loop;
    // Not empty at first, so the check below passes only if the closing callback has set it.
    QString error = QStringLiteral("unset");
    size_t count = 0;
    // The third argument bounds a single instance, here 1 MiB. The first callback runs for each
    // part as it is split off, the second once at the end with the number of parts and the error.
    m_client->RetrieveSeries(
        QString::fromStdString(kSeriesStudy), QString::fromStdString(kSeriesUid), 1 << 20,
        [&](QByteArray&& part) {
            // The UID is read from the part's own file meta information. A part without one gives
            // an empty string, which the listing does not hold.
            received.insert(FileMetaInstanceUid({part.data(), size_t(part.size())}).value_or(""));
            EXPECT_EQ(LoadBytes(part).status, LoadStatus::LoadedGray);
        },
        [&](size_t parts, const QString& why) {
            count = parts;
            error = why;
            loop.quit();
        });
    // A quit before exec would be lost and the loop would never end, so this relies on the end
    // being reported later, from the event loop.
    loop.exec();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(count, size_t{kSlices});
    EXPECT_EQ(received, listed);
}

// A series' answer that cannot be read ends in words, with the parts read before it handed over.
TEST(DicomWebSeriesAnswer, SaysWhatCannotBeRead) {
    // Gives no Content-Length: the body ends where the connection closes. A body cut short is then
    // no error to HTTP and shows only by the closing delimiter it lacks.
    const QByteArray multipart = "HTTP/1.1 200 OK\r\nContent-Type: multipart/related; "
                                 "boundary=b\r\nConnection: close\r\n\r\n";
    // The second case has one whole part before the cut, hence 1. In the third, 3 MiB of one part
    // pass the bound of 1 MiB, so nothing is handed over and the message names the bound.
    const struct {
        const char* what;
        QByteArray answer;
        size_t parts;
        QString error;
    } cases[] = {
        {"not multipart",
         "HTTP/1.1 200 OK\r\nContent-Type: application/dicom\r\nContent-Length: 4\r\n\r\nDICM", 0,
         QStringLiteral("orthanc sent a series that cannot be read")},
        {"cut short", multipart + "--b\r\n\r\nfirst\r\n--b\r\n\r\nsecond, cut", 1,
         QStringLiteral("orthanc sent a series that cannot be read")},
        {"a part too large", multipart + "--b\r\n\r\n" + QByteArray(3 << 20, 'x'), 0,
         QStringLiteral("orthanc sent an instance larger than 1 MiB")},
    };
    for (const auto& c : cases) {
        QTcpServer server; // answers each request with c.answer and closes
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            // The socket is the context of the connection, so the handler goes away with it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &c] {
                socket->readAll();
                // A request may arrive in several reads; the property keeps the answer to one for
                // each connection.
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write(c.answer);
                // Qt sends what is still waiting to be written before it closes, so the answer
                // goes out whole.
                socket->disconnectFromHost();
            });
        });
        QUrl root(QStringLiteral("http://127.0.0.1/dicom-web"));
        root.setPort(server.serverPort());
        CDicomWebClient client(Login(root));
        size_t handed = 0;
        auto [parts, error] = WaitFor<size_t>([&](auto done) {
            client.RetrieveSeries(
                QStringLiteral("1.2"), QStringLiteral("1.2.3"), 1 << 20,
                [&](QByteArray&&) { ++handed; }, done);
        });
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(parts, c.parts) << c.what;
        // The number reported at the end must agree with the number of calls that handed over a
        // part.
        EXPECT_EQ(handed, c.parts) << c.what;
    }
}

// A loopback archive that answers an instance with its bytes and the series with the bytes of
// its last instance only, its answer then cut short: the prefetch takes what the series' answer
// brought and fetches the rest one by one, each instance once.
TEST(DicomWebSeriesAnswer, WhatTheAnswerLeftOutIsFetchedOneByOne) {
    fixtures::TempDir dir;
    std::vector<QString> uids;
    std::map<QString, QByteArray> instances; // by UID
    for (int i = 0; i < 4; ++i) {
        fixtures::SliceSpec slice;
        slice.series = "1.2.826.0.1.3680043.9.7.35.1";
        slice.instance = i + 1;
        slice.value = 1000 + i;
        fixtures::WriteSlice(slice, dir / ("IM" + std::to_string(i)));
        QFile file(QString::fromStdString((dir / ("IM" + std::to_string(i))).string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The fetcher will ask for these UIDs and the archive below looks them up, so both take
        // them from the same bytes.
        uids.push_back(QString::fromStdString(
            FileMetaInstanceUid({bytes.data(), size_t(bytes.size())}).value_or("")));
        instances[uids.back()] = bytes;
    }
    auto part = [](const QByteArray& bytes) {
        return "--b\r\nContent-Type: application/dicom\r\n\r\n" + bytes + "\r\n";
    };
    std::map<QString, int> asked; // requests by path's last segment
    QTcpServer archive;
    ASSERT_TRUE(archive.listen(QHostAddress::LocalHost));
    QObject::connect(&archive, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = archive.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            const QByteArray request = socket->readAll();
            // A read that does not start a request, such as the rest of one already answered, is
            // passed over and not counted.
            if (!request.startsWith("GET "))
                return;
            // The request line reads GET, path, version, so the path is the second word. Its last
            // segment is the UID of the instance or of the series.
            const QByteArray path = request.split(' ').at(1);
            const QString last = QString::fromLatin1(path.split('/').last());
            ++asked[last];
            // Any segment that is not a known instance is taken for the series; the count checked
            // below shows that its UID was asked for.
            const bool series = !instances.contains(last);
            // The series' answer is one whole part and then a second that breaks off without a
            // delimiter; an instance's answer is closed properly.
            const QByteArray body = series ? part(instances[uids.back()]) + "--b\r\n\r\ncut"
                                           : part(instances[last]) + "--b--\r\n";
            // The length given is that of the body as sent, so the transfer itself is complete and
            // only the multipart body is cut.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: multipart/related; boundary=b\r\n"
                          "Connection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    QUrl root(QStringLiteral("http://127.0.0.1/dicom-web"));
    root.setPort(archive.serverPort());
    CDicomWebClient client(Login(root));
    CInstanceCache cache;
    CSeriesFetcher fetcher(client, cache);
    fetcher.SetSeries(QStringLiteral("1.2.826.0.1.3680043.9.7.26.1"),
                      QStringLiteral("1.2.826.0.1.3680043.9.7.35.1"), uids);
    fetcher.Show(0);
    // Four held slices mean that the one brought by the series' answer and the three fetched alone
    // have all arrived.
    ASSERT_TRUE(WaitUntil([&] { return fetcher.Held() == uids.size(); }));
    for (size_t i = 0; i < uids.size(); ++i) {
        const QByteArray* held = cache.Find(fetcher.Key(i));
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, instances[uids[i]]) << i;
    }
    EXPECT_EQ(asked[QStringLiteral("1.2.826.0.1.3680043.9.7.35.1")], 1); // the series, once
    // Stops one short of the end, as the last instance came with the series. Once each also means
    // that the shown slice was not fetched again by the prefetch.
    for (size_t i = 0; i + 1 < uids.size(); ++i)
        EXPECT_EQ(asked[uids[i]], 1) << i; // the shown one first, then those left out
    EXPECT_EQ(asked[uids.back()], 0);      // the answer brought it
}

// A cache that holds two slices: as the reader moves, the bound drops slices, and the count the
// status line shows is the count the cache holds at every step.
TEST_F(DicomWebServerTest, CountsWhatTheCacheHoldsAsItDrops) {
    std::vector<QString> uids;
    for (const RemoteInstance& instance : SeriesInstances())
        uids.push_back(instance.uid);
    const QString study = QString::fromStdString(kSeriesStudy);
    const QString series = QString::fromStdString(kSeriesUid);
    auto [first, error] = WaitFor<QByteArray>([&](auto done) {
        m_client->RetrieveInstance({study, series, uids[0]}, done);
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Room for two and a half slices of about equal size: two fit, a third passes the bound and
    // makes the cache drop one.
    CInstanceCache cache(size_t(first.size()) * 5 / 2);
    CSeriesFetcher fetcher(*m_client, cache);
    fetcher.SetSeries(study, series, uids);
    size_t counts = 0;
    // Counts again from the cache itself at each report. It asks with Contains because Find counts
    // as a use and would change which slice is dropped next.
    QObject::connect(&fetcher, &CSeriesFetcher::progress, [&](size_t held, size_t total) {
        size_t holds = 0;
        for (size_t i = 0; i < total; ++i)
            holds += cache.Contains(fetcher.Key(i)) ? 1 : 0;
        EXPECT_EQ(held, holds);
        ++counts;
    });
    std::set<size_t> arrived;
    QObject::connect(&fetcher, &CSeriesFetcher::arrived,
                     [&](size_t index) { arrived.insert(index); });
    // Goes from one end to the other and back to the middle, so the slices wanted change at each
    // step. Each one shown must arrive before the next move.
    for (size_t shown : {0, 4, 2}) {
        fetcher.Show(shown);
        ASSERT_TRUE(WaitUntil([&] { return arrived.contains(shown); })) << shown;
    }
    EXPECT_GE(counts, 3u);
    EXPECT_GT(cache.Drops(), 0u);
    EXPECT_LE(fetcher.Held(), 2u);
}

TEST_F(DicomWebServerTest, SaysWhyInWords) {
    const QString study = QString::fromStdString(kSeriesStudy);
    // Keeps the error text alone, as the calls here are meant to fail.
    auto failure = [&](CDicomWebClient& client, const InstanceRef& ref) {
        return WaitFor<QByteArray>([&](auto done) { client.RetrieveInstance(ref, done); }).second;
    };
    // The login is refused before the instance is looked for, so the made-up UID does not matter.
    CDicomWebClient wrong(Login(s_shared.server->DicomWebRoot(), "wrong-word"));
    EXPECT_EQ(failure(wrong, {study, QString::fromStdString(kSeriesUid), "1.2.3"}),
              QStringLiteral("orthanc refused the login (HTTP 401)"));
    EXPECT_EQ(failure(*m_client, {"1.2.3", "1.2.3.4", "1.2.3.4.5"}),
              QStringLiteral("orthanc has no such study, series or instance (HTTP 404)"));

    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QUrl root(QStringLiteral("http://127.0.0.1/dicom-web"));
    root.setPort(silent.serverPort());
    CDicomWebClient stalled(Login(root));
    // In milliseconds: 300 is told as 0.3 s in the message.
    stalled.SetTimeout(300);
    EXPECT_EQ(failure(stalled, {study, study, study}),
              QStringLiteral("orthanc did not answer within 0.3 s"));
    // Closing frees the port, so the same address now refuses connections instead of staying
    // silent: another failure with another message.
    silent.close(); // nothing listens there now
    CDicomWebClient unreachable(Login(root));
    // Only the start is compared, as the reason after it comes from the network layer and may
    // differ between systems.
    EXPECT_TRUE(failure(unreachable, {study, study, study})
                    .startsWith(QStringLiteral("cannot reach orthanc: ")));
}

// A server that stops in the middle of a series: the slices held still show, the next one
// fails with a reason, and nothing waits or crashes.
TEST(DicomWebServerStopping, FailsTheNextSliceInWords) {
    SKIP_WITHOUT_SAMPLES();
    fixtures::OrthancServer server;
    REQUIRE_ORTHANC(server);
    ASSERT_TRUE(fixtures::UploadSeries(server));
    CDicomWebClient client(Login(server.DicomWebRoot()));
    auto [instances, error] = WaitFor<std::vector<RemoteInstance>>([&](auto done) {
        client.ListInstances(QString::fromStdString(kSeriesStudy),
                             QString::fromStdString(kSeriesUid), done);
    });
    // The listing has to succeed while the server still runs, as it gives the fetcher its UIDs.
    ASSERT_EQ(instances.size(), size_t{kSlices}) << error.toStdString();
    std::vector<QString> uids;
    for (const RemoteInstance& instance : instances)
        uids.push_back(instance.uid);
    CInstanceCache cache(1); // holds nothing: every slice is fetched when shown
    CSeriesFetcher fetcher(client, cache);
    fetcher.SetSeries(QString::fromStdString(kSeriesStudy), QString::fromStdString(kSeriesUid),
                      uids);
    QString reason;
    QObject::connect(&fetcher, &CSeriesFetcher::failed,
                     [&](size_t, const QString& why) { reason = why; });
    // Stopped after the listing and before the first slice is shown, so the transfer of that slice
    // is what fails.
    server.Stop();
    fetcher.Show(1);
    ASSERT_TRUE(WaitUntil([&] { return !reason.isEmpty(); }));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("cannot reach orthanc"))) << reason.toStdString();
}

// tavimo-render takes a WADO-RS URL where it takes a file: a series' instances in body order,
// with the credentials of --server-config.
TEST_F(DicomWebServerTest, RendererTakesWadoUrls) {
    // The process number keeps test programs that run at the same time from sharing the file.
    const QString config =
        QDir::tempPath() + QStringLiteral("/tavimo-render-servers-%1").arg(getpid());
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The line has no name for the server, just its root and the login. The render call then gets
    // the plain series URL and has to find the login by matching it to this root.
    file.write(Login(s_shared.server->DicomWebRoot()).root.toString().toUtf8() +
               " user=" + fixtures::OrthancServer::kUser +
               " password=" + fixtures::OrthancServer::kPassword + "\n");
    file.close();
    const QString series =
        s_shared.server->DicomWebRoot().toString() +
        QStringLiteral("/studies/%1/series/%2")
            .arg(QString::fromStdString(kSeriesStudy), QString::fromStdString(kSeriesUid));
    auto [status, out, err] =
        RunRender({QStringLiteral("--info"), QStringLiteral("--server-config"), config, series});
    // Removed before the checks, so that a failed one does not leave the password on disk.
    file.remove();
    EXPECT_EQ(status, 0) << err.toStdString();
    const QStringList files = out.split(QLatin1Char('\n')).filter(QRegularExpression("^file: "));
    ASSERT_EQ(files.size(), kSlices) << out.toStdString();
    const std::vector<RemoteInstance> instances = SeriesInstances();
    // The file is named by the series' URL with the instance below it, and the first is the first
    // in body order.
    EXPECT_EQ(files[0],
              QStringLiteral("file: ") + series + QStringLiteral("/instances/") + instances[0].uid);
    // Without the credentials the archive refuses; a URL that names no study is said so.
    auto [refused, refusedOut, refusedErr] = RunRender({QStringLiteral("--info"), series});
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(refusedErr, QStringLiteral("tavimo-render: %1: %2 refused the login (HTTP 401)\n")
                              .arg(series, s_shared.server->DicomWebRoot().authority()));
    auto [wrong, wrongOut, wrongErr] = RunRender(
        {QStringLiteral("--info"), s_shared.server->DicomWebRoot().toString() + "/patients/1"});
    EXPECT_EQ(wrong, 1);
    EXPECT_TRUE(wrongErr.contains(QStringLiteral("is not a WADO-RS URL")))
        << wrongErr.toStdString();
}

// tavimo-render --series lists a study or a series of the archive as it lists the same files in
// a folder: the same blocks in the same body order, each file named by its path below the URL.
TEST(RemoteSeriesReportTest, ListsTheArchiveAsTheSameFilesInAFolder) {
    fixtures::OrthancServer server;
    REQUIRE_ORTHANC(server);
    fixtures::TempDir dir;
    const fixtures::InterleavedFolder written = fixtures::WriteInterleavedFolder(dir.path());
    for (const std::string& other : written.others) // not DICOM: the archive takes none
        std::filesystem::remove(dir.path() / other);
    // Here the login travels in the URL itself, so these runs need no --server-config.
    QUrl root = server.DicomWebRoot();
    root.setUserName(QString::fromLatin1(fixtures::OrthancServer::kUser));
    root.setPassword(QString::fromLatin1(fixtures::OrthancServer::kPassword));
    const QString study = root.toString() + QStringLiteral("/studies/") +
                          QStringLiteral("1.2.826.0.1.3680043.9.7.26.1");
    std::map<QString, std::pair<std::string, std::string>> remoteNames; // by the file's name
    for (size_t s = 0; s < written.seriesUids.size(); ++s) {
        for (const std::string& name : written.seriesInBodyOrder[s]) {
            // Uploads the files listed in body order and notes for each the series and instance
            // UID by which the archive will name it.
            ASSERT_TRUE(server.Upload(dir.path() / name));
            remoteNames[QString::fromStdString(name)] = {written.seriesUids[s],
                                                         SopInstanceUid(dir.path() / name)};
        }
    }
    // The report on the folder is the model: the expected text for the archive is made from it by
    // changing the file lines alone.
    auto [localStatus, local, localErr] =
        RunRender({QStringLiteral("--series"), QString::fromStdString(dir.path().string())});
    ASSERT_EQ(localStatus, 0) << localErr.toStdString();
    // Each file line of the folder's report, renamed below the study's URL and below its
    // series' URL.
    QStringList belowStudy = local.split(QLatin1Char('\n'));
    QStringList belowSeries = belowStudy;
    for (qsizetype i = 0; i < belowStudy.size(); ++i) {
        // A line counts as a file only if it equals a file name exactly; headings and blank lines
        // stay as they are in both copies.
        const auto found = remoteNames.find(belowStudy[i]);
        if (found == remoteNames.end())
            continue;
        const auto& [series, instance] = found->second;
        // Set first, because the name below the study is the series' path put before this one.
        belowSeries[i] = QStringLiteral("instances/") + QString::fromStdString(instance);
        belowStudy[i] =
            QStringLiteral("series/%1/").arg(QString::fromStdString(series)) + belowSeries[i];
    }
    auto [status, out, err] = RunRender({QStringLiteral("--series"), study});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_EQ(out, belowStudy.join(QLatin1Char('\n')));

    // A series alone: its block of the folder's report (the second block: series 2, feet first).
    const QString second = QString::fromStdString(written.seriesUids[1]);
    auto [seriesStatus, seriesOut, seriesErr] =
        RunRender({QStringLiteral("--series"), study + QStringLiteral("/series/") + second});
    EXPECT_EQ(seriesStatus, 0) << seriesErr.toStdString();
    // An empty line parts the blocks, so the second block can be taken out by splitting at two
    // line breaks.
    const QStringList blocks = belowSeries.join(QLatin1Char('\n')).split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_TRUE(blocks[1].contains(second));
    // Splitting took away the line break that ends the block's last line; the report on a series
    // alone has it, so it is put back.
    EXPECT_EQ(seriesOut, blocks[1] + QLatin1Char('\n'));

    // What cannot be listed is said so, with status 1.
    const std::pair<QString, QString> refusals[] = {
        {study + QStringLiteral("/series/") + second + QStringLiteral("/instances/1.2"),
         QStringLiteral("is not a WADO-RS URL of a study or series")},
        {root.toString() + QStringLiteral("/studies/1.2.3.4"), QStringLiteral("names no instance")},
        {server.DicomWebRoot().toString() + QStringLiteral("/studies/1.2.3.4"),
         QStringLiteral("refused the login (HTTP 401)")}};
    // The third URL carries no login, so it is refused before the study is looked for; the second
    // names the same unknown study with a login and learns that it is empty.
    for (const auto& [url, reason] : refusals) {
        auto [refused, refusedOut, refusedErr] = RunRender({QStringLiteral("--series"), url});
        EXPECT_EQ(refused, 1) << url.toStdString();
        // The reason goes to standard error, so a script that reads the list gets nothing to
        // mistake for one.
        EXPECT_TRUE(refusedOut.isEmpty());
        EXPECT_TRUE(refusedErr.startsWith(QStringLiteral("tavimo-render: ") + url))
            << refusedErr.toStdString();
        EXPECT_TRUE(refusedErr.contains(reason)) << refusedErr.toStdString();
    }
}
