// What the DICOMweb client reads without a server: server lines, search lines, multipart bodies,
// QIDO-RS records and the cache's bound.
#include "network/DicomWebClient.h"
#include "network/DicomWebServer.h"
#include "network/InstanceCache.h"
#include "network/MultipartBody.h"
#include "network/QidoRecords.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace network;

// The root loses its trailing slash and any login written in it; the login moves into the header,
// so ann:pw@ becomes Basic plus the Base64 of ann:pw. Without a name of its own the server takes
// the host, with the port where one is given. A token wins over user and password.
TEST(ServerLine, NamesUrlAndCredentials) {
    const struct {
        const char* line;
        const char* name;
        const char* root;
        QByteArray authorization;
    } cases[] = {
        {"http://pacs.example.org:8042/dicom-web/", "pacs.example.org:8042",
         "http://pacs.example.org:8042/dicom-web", ""},
        {"https://ann:pw@pacs.example.org/dw Main archive", "Main archive",
         "https://pacs.example.org/dw", "Basic " + QByteArray("ann:pw").toBase64()},
        {"http://h.example.org/dw user=bob password=s:e token=ignored", "h.example.org",
         "http://h.example.org/dw", "Bearer ignored"},
        {"http://h.example.org/dw user=bob password=s:e", "h.example.org",
         "http://h.example.org/dw", "Basic " + QByteArray("bob:s:e").toBase64()},
        {"  http://h.example.org/dw   token=abc   Cloud  ", "Cloud", "http://h.example.org/dw",
         "Bearer abc"},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<DicomWebServer> server =
            ParseServerLine(QString::fromUtf8(c.line), &error);
        ASSERT_TRUE(server) << c.line << ": " << error.toStdString();
        EXPECT_EQ(server->name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(server->root.toString(), QString::fromUtf8(c.root)) << c.line;
        EXPECT_EQ(server->authorization, c.authorization) << c.line;
    }
}

TEST(ServerLine, RefusesWhatNamesNoServer) {
    const struct {
        const char* line;
        const char* error; // empty: a line without a server (blank, comment)
    } cases[] = {{"", ""},
                 {"   # the archive upstairs", ""},
                 {"ftp://h.example.org/dw", "ftp://h.example.org/dw is not an http or https URL"},
                 {"pacs:8042", "pacs:8042 is not an http or https URL"},
                 {"http:///dw", "http:///dw is not an http or https URL"}};
    for (const auto& c : cases) {
        // Starts as a word no case expects, so a blank or comment line passes only if the parser
        // empties the error itself.
        QString error = QStringLiteral("unset");
        EXPECT_FALSE(ParseServerLine(QString::fromUtf8(c.line), &error)) << c.line;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.line;
    }
}

TEST(ServersFile, ReadsFileThenCommandLineAndNamesBadLines) {
    const QString path = QDir::tempPath() + QStringLiteral("/tavimo-servers-test");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# archives\nhttp://a.example.org/dw First\n\nnot-a-url\n");
    file.close();
    const ServerList list = ReadServers(path, {QStringLiteral("http://b.example.org/dw")});
    // Removed before the checks: a failed ASSERT then leaves nothing behind, and the last line of
    // the test finds the file missing.
    file.remove();
    ASSERT_EQ(list.servers.size(), 2u);
    EXPECT_EQ(list.servers[0].name, QStringLiteral("First"));
    EXPECT_EQ(list.servers[1].name, QStringLiteral("b.example.org"));
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0], path + QStringLiteral(":4: not-a-url is not an http or https URL"));
    EXPECT_TRUE(ReadServers(path, {}).servers.empty()); // a missing file lists nothing
}

// The fields of a query stand in the order name, id, first date, last date. A single day fills
// both ends, an open range leaves one empty, and a date may stand before the name. Four digits are
// no date: 2024 is searched as a name, with the * put once after the last word.
TEST(StudyQueryLine, SplitsNameIdAndDates) {
    const struct {
        const char* text;
        StudyQuery query;
    } cases[] = {
        {"", {"", "", "", ""}},
        {"yamada", {"yamada*", "", "", ""}},
        {"doe jane id:P26", {"doe jane*", "P26", "", ""}},
        {"20240102", {"", "", "20240102", "20240102"}},
        {"20240101-20241231", {"", "", "20240101", "20241231"}},
        {"-20031231 smith", {"smith*", "", "", "20031231"}},
        {"20200101-", {"", "", "20200101", ""}},
        {"2024", {"2024*", "", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseStudyQuery(QString::fromUtf8(c.text)), c.query) << c.text;
}

// Parts of application/dicom with a right length, one too long and one too short, a text part
// between, a delimiter-like line inside a part, a preamble before and an epilogue after.
const QByteArray kMultipartType = R"(multipart/related; type="application/dicom"; boundary="b1")";
// The second DICOM part holds 6 bytes and declares 99, the last holds 13 and declares 3: in both
// the delimiter decides. The last names no type and is still taken, and header names and types
// match in any case. The line --x inside the first part starts like a delimiter but lacks the
// boundary.
const QByteArray kMultipart =
    "preamble\r\n"
    "--b1\r\nContent-Type: application/dicom\r\nContent-Length: 10\r\n\r\n"
    "DICM\r\n--x\r\n"
    "--b1\r\nContent-Type: text/plain\r\n\r\nnote\r\n"
    "--b1\r\ncontent-type: Application/DICOM\r\nContent-Length: 99\r\n\r\n"
    "second\r\n"
    "--b1\r\nContent-Length: 3\r\n\r\nthe last part"
    "\r\n--b1--\r\nepilogue";
// The line break before a delimiter belongs to the delimiter, so no part ends with one.
const std::vector<QByteArray> kMultipartParts = {"DICM\r\n--x", "second", "the last part"};

TEST(MultipartBody, TakesTheDicomParts) {
    const auto parts = DicomParts(kMultipartType, kMultipart);
    ASSERT_TRUE(parts);
    EXPECT_EQ(*parts, kMultipartParts);
    // An instance's answer of its own, moved in, lends its bytes to the instance (a fetched
    // instance is not copied).
    const QByteArray instance(1000, 'x');
    const QByteArray answer =
        "--b1\r\nContent-Type: application/dicom\r\n\r\n" + instance + "\r\n--b1--";
    QByteArray own = answer;
    // A plain assignment shares the buffer with answer. Detaching makes own the sole holder of its
    // bytes, so that the addresses compared below are those of the array moved in.
    own.detach();
    const char* const bytes = own.constData();
    const auto lent = DicomParts(kMultipartType, std::move(own));
    ASSERT_TRUE(lent && lent->size() == 1u);
    EXPECT_EQ(lent->front(), instance);
    // The delimiter and headers take 41 bytes, so the instance must start at bytes + 41; equal
    // addresses, not just equal content, show that nothing was copied.
    EXPECT_EQ(lent->front().constData(), bytes + answer.indexOf(instance));
    EXPECT_TRUE(DicomParts("multipart/related; boundary=q", "--q--")->empty());
}

// A series' answer arrives in pieces of any size: the parts are the same whatever the cuts.
TEST(MultipartStream, SplitsABodyCutAnywhere) {
    for (const qsizetype piece : {1, 2, 3, 5, 7, 13, 64, 4096}) {
        std::optional<CMultipartStream> stream = CMultipartStream::ForType(kMultipartType, 1000);
        ASSERT_TRUE(stream);
        std::vector<QByteArray> parts;
        for (qsizetype at = 0; at < kMultipart.size(); at += piece) {
            for (QByteArray& part :
                 stream->Append(QByteArrayView(kMultipart)
                                    .sliced(at, std::min(piece, kMultipart.size() - at))))
                parts.push_back(std::move(part));
        }
        // The part that declares 99 bytes has 66 left in the body, so a stream that waits for the
        // declared length can settle it only here. What Finish returns follows the parts already
        // handed over.
        for (QByteArray& part : stream->Finish())
            parts.push_back(std::move(part));
        EXPECT_EQ(parts, kMultipartParts) << "pieces of " << piece;
        EXPECT_TRUE(stream->Closed()) << piece;
    }
    std::optional<CMultipartStream> cut = CMultipartStream::ForType(kMultipartType);
    // Ends right after the last part and its line break: with no closing delimiter the stream
    // stays open and still holds bytes.
    cut->Append(kMultipart.first(kMultipart.indexOf("--b1--")));
    EXPECT_FALSE(cut->Closed());
    EXPECT_GT(cut->Pending(), 0);
    EXPECT_FALSE(CMultipartStream::ForType("application/dicom"));
    // A length beyond any body is waited for, then the delimiter decides at the end.
    std::optional<CMultipartStream> huge = CMultipartStream::ForType(kMultipartType, 1000);
    // The declared length is the largest signed 64-bit number: a check that added a position to it
    // would overflow.
    EXPECT_TRUE(huge->Append(QByteArray("--b1\r\nContent-Length: 9223372036854775807\r\n\r\n"
                                        "x\r\n--b1--"))
                    .empty());
    EXPECT_EQ(huge->Finish(), std::vector<QByteArray>{"x"});
    EXPECT_TRUE(huge->Closed());
}

// In turn: a type that is not multipart, a missing boundary, a body without the delimiter, headers
// that never end, and a part with no delimiter after it.
TEST(MultipartBody, RefusesBodiesItCannotSplit) {
    const struct {
        const char* type;
        const char* body;
    } cases[] = {{"application/dicom", "--b\r\n\r\nX\r\n--b--"},
                 {"multipart/related", "--b\r\n\r\nX\r\n--b--"},
                 {"multipart/related; boundary=b", "no delimiter here"},
                 {"multipart/related; boundary=b", "--b\r\nContent-Type: application/dicom"},
                 {"multipart/related; boundary=b", "--b\r\n\r\ncut short"}};
    for (const auto& c : cases)
        EXPECT_FALSE(DicomParts(c.type, c.body)) << c.type << " " << c.body;
}

TEST(QidoRecords, ReadsStudiesAndRefusesMalformedAnswers) {
    const QByteArray json = R"([{"0020000D": {"vr": "UI", "Value": ["1.2"]},
        "00100010": {"vr": "PN", "Value": [{"Alphabetic": "Yamada^Tarou", "Ideographic": "山田^太郎"}]},
        "00100020": {"vr": "LO", "Value": ["P1"]}, "00080020": {"vr": "DA", "Value": ["20240102"]},
        "00080061": {"vr": "CS", "Value": ["CT", "PT"]}},
        {"0020000D": {"vr": "UI", "Value": ["1.3"]}, "00100010": {"vr": "PN"}}])";
    // The groups of a name are joined with = and several modalities with a backslash. In the
    // second study the name has no Value, which gives an empty name and not a refusal.
    const auto studies = ParseStudies(json);
    ASSERT_TRUE(studies);
    ASSERT_EQ(studies->size(), 2u);
    EXPECT_EQ(studies->at(0).patientName, QStringLiteral("Yamada^Tarou=山田^太郎"));
    EXPECT_EQ(studies->at(0).modalities, QStringLiteral("CT\\PT"));
    EXPECT_EQ(studies->at(0).date, QStringLiteral("20240102"));
    EXPECT_TRUE(studies->at(1).patientName.isEmpty());
    EXPECT_TRUE(ParseStudies("")->empty()); // 204: nothing found
    // Not JSON, an object instead of an array, an entry that is no object, and a study without its
    // UID.
    for (const char* bad : {"not json", "{}", "[1]", R"([{"00100010": {}}])"})
        EXPECT_FALSE(ParseStudies(bad)) << bad;
}

TEST(QidoRecords, OrdersInstancesAsALocalSeries) {
    // Axial, head first: the body order runs from the highest position down; instance numbers
    // (here the reverse of the names) only break ties.
    const QByteArray json = R"([
        {"00080018": {"Value": ["a"]}, "00200013": {"Value": [1]},
         "00200032": {"Value": [0, 0, 10]}, "00200037": {"Value": [1, 0, 0, 0, 1, 0]}},
        {"00080018": {"Value": ["b"]}, "00200013": {"Value": ["2"]},
         "00200032": {"Value": [0, 0, 30]}, "00200037": {"Value": [1, 0, 0, 0, 1, 0]}},
        {"00080018": {"Value": ["c"]}, "00200013": {"Value": [3]},
         "00200032": {"Value": [0, 0, 20]}, "00200037": {"Value": [1, 0, 0, 0, 1, 0]},
         "00280008": {"Value": ["5"]}}])";
    auto instances = ParseInstances(json);
    ASSERT_TRUE(instances);
    // Row (1,0,0) and column (0,1,0) give the normal (0,0,1), so the place along the body is z: b
    // at 30, c at 20, a at 10. By instance number the order would be a, b, c.
    SortInstances(*instances);
    QStringList order;
    for (const RemoteInstance& instance : *instances)
        order.push_back(instance.uid);
    EXPECT_EQ(order, QStringList({"b", "c", "a"}));
    EXPECT_EQ(instances->at(1).frames, 5);
}

TEST(InstanceCache, DropsTheLeastRecentlyUsedBeyondItsBound) {
    CInstanceCache cache(10);
    cache.Put("a", "1234");
    cache.Put("b", "1234");
    ASSERT_TRUE(cache.Find("a")); // a is now the most recent
    // 4 + 4 + 4 bytes pass the bound of 10, so the least recently used goes: b, because the Find
    // above counted as a use of a. That leaves 8.
    cache.Put("c", "1234");
    EXPECT_TRUE(cache.Contains("a"));
    EXPECT_FALSE(cache.Contains("b"));
    EXPECT_TRUE(cache.Contains("c"));
    EXPECT_EQ(cache.Bytes(), 8u);
    EXPECT_EQ(cache.Drops(), 1u);
    cache.Put("huge", QByteArray(11, 'x')); // larger than the bound: not kept, nothing dropped
    EXPECT_FALSE(cache.Contains("huge"));
    EXPECT_EQ(cache.Bytes(), 8u);
    cache.Put("a", "12"); // replaced, counted once
    EXPECT_EQ(cache.Bytes(), 6u);
    EXPECT_EQ(cache.Drops(), 1u); // neither the replaced nor the refused was dropped by the bound
}
