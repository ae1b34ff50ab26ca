// A DICOMweb archive in the dialog: a real Orthanc (tests/support/OrthancServer) shown under
// "網路", its studies listed and searched, a series listed in body order and scrolled, a
// multi-frame instance stepped through, a refused login and a server that stops.
#include "tests/app/DialogFixture.h"
#include "tests/support/OrthancServer.h"

#include "browse/NetworkBranch.h"
#include "network/DicomWebServer.h"

#include <QLabel>

#include <algorithm>
#include <functional>

namespace {

// Formats a settings line and has ParseServerLine read it, so the tests' servers are made the way
// a configured one is parsed. The result is dereferenced at once, so the arguments must form a
// line the parser accepts.
network::DicomWebServer Server(const QUrl& root, const QString& password, const QString& name) {
    QString error;
    return *network::ParseServerLine(root.toString() +
                                         QStringLiteral(" user=%1 password=%2 %3")
                                             .arg(fixtures::OrthancServer::kUser, password, name),
                                     &error);
}

// Reads the direct children only, in display order. A null parent gives an empty list.
QStringList Captions(const QTreeWidgetItem* parent) {
    QStringList captions;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        captions.push_back(parent->child(i)->text(0));
    return captions;
}

// Returns the first match in display order, or null for no match or a null parent, so callers
// check the result before using it.
QTreeWidgetItem* ChildStartingWith(const QTreeWidgetItem* parent, const QString& start) {
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0).startsWith(start))
            return parent->child(i);
    }
    return nullptr;
}

// Drives the dialog's two trees against one Orthanc shared by the suite. The folder tree leads
// from server to study to series, and selecting a series fills the file list. Answers arrive
// asynchronously, so each step waits for visible text or counts before the next one uses the
// items.
class RemoteStudyTest : public DialogTest {
protected:
    // Runs once for the whole suite, so the tests share the server and what it stores.
    static void SetUpTestSuite() { s_shared.Start({"chrH31.dcm", "NM-MONO2-16-13x-heart"}); }
    static void TearDownTestSuite() { s_shared.Stop(); }
    void SetUp() override {
        // Must come before s_shared.server is dereferenced below.
        REQUIRE_SHARED_ORTHANC(s_shared);
        const QUrl root = s_shared.server->DicomWebRoot();
        std::vector<network::DicomWebServer> servers;
        servers.push_back(Server(root, QString::fromLatin1(fixtures::OrthancServer::kPassword),
                                 QStringLiteral("archive")));
        // The same archive under a wrong password, so only the login can make the two entries
        // behave differently.
        servers.push_back(Server(root, QStringLiteral("wrong"), QStringLiteral("locked")));
        m_dialog->SetServers(std::move(servers));
        m_tree = Control<QTreeWidget>("IDC_FOLDERTREE");
        m_files = Control<QTreeWidget>("IDC_FILETREE");
        // The network branch is expected as the last top-level item of the folder tree.
        QTreeWidgetItem* network = m_tree->topLevelItem(m_tree->topLevelItemCount() - 1);
        ASSERT_EQ(network->text(0), QStringLiteral("網路"));
        ASSERT_EQ(Captions(network), QStringList({"archive", "locked"}));
        m_archive = network->child(0);
        m_locked = network->child(1);
    }

    // Selects item in the folder tree and waits until it holds children that are not notes.
    bool SelectAndWait(QTreeWidgetItem* item) {
        m_tree->setCurrentItem(item);
        // Only a first child starting with "Listing" counts as pending. An error row, such as the
        // one for a refused login, therefore ends the wait with true as well.
        return WaitUntil([item] {
            return item->childCount() > 0 &&
                   !item->child(0)->text(0).startsWith(QStringLiteral("Listing"));
        });
    }
    // Null while the file list is empty, which is why the waits test it before asking for its
    // child count.
    QTreeWidgetItem* FileRoot() const { return m_files->topLevelItem(0); }
    // Selects the index-th file of the list and waits until it is on display.
    bool ShowFile(int index) {
        m_files->setCurrentItem(FileRoot()->child(index));
        return WaitUntil([this, index] {
            // The two spaces close the caption: "Image 1  " does not match a status that starts
            // with "Image 1 (13 frames)".
            return !m_dialog->Loading() &&
                   Status().startsWith(FileRoot()->child(index)->text(0) + QStringLiteral("  "));
        });
    }
    QString Status() const { return Control<QLabel>("IDC_STATUS")->text(); }

    static inline fixtures::SharedOrthanc s_shared;
    QTreeWidget* m_tree = nullptr;
    // Hides the fixture's own m_files, which other dialog tests use as a folder path. In this
    // class the name means the file list.
    QTreeWidget* m_files = nullptr;
    QTreeWidgetItem* m_archive = nullptr;
    QTreeWidgetItem* m_locked = nullptr;
};

} // namespace

TEST_F(RemoteStudyTest, ListsSearchesAndScrollsASeries) {
    ASSERT_TRUE(SelectAndWait(m_archive));
    const QStringList studies = Captions(m_archive);
    // Asserted rather than expected, because studies[0] is read next.
    ASSERT_EQ(studies.size(), 3) << studies.join(QLatin1Char('|')).toStdString();
    // Newest first; the Japanese name decoded from its ISO 2022 character sets.
    EXPECT_EQ(studies[0], QStringLiteral("DOE^JANE  [P26]  2024-01-02  CT"));
    EXPECT_TRUE(studies.filter(QStringLiteral("Yamada^Tarou=山田^太郎=やまだ^たろう")).size() == 1)
        << studies.join(QLatin1Char('|')).toStdString();

    m_dialog->SearchStudies(QStringLiteral("yamada"));
    ASSERT_TRUE(WaitUntil([this] {
        // The full listing of three may still be there at first, so both the count and the name
        // must fit.
        return Captions(m_archive).size() == 1 && Captions(m_archive)[0].startsWith("Yamada");
    }));
    EXPECT_EQ(m_archive->text(0), QStringLiteral("archive (search: yamada)"));
    m_dialog->SearchStudies(QStringLiteral("id:P26"));
    ASSERT_TRUE(WaitUntil([this] {
        // The search before also left one row, so here it is the name that tells the new result
        // from the old.
        return Captions(m_archive).size() == 1 && Captions(m_archive)[0].startsWith("DOE");
    }));

    QTreeWidgetItem* study = m_archive->child(0);
    ASSERT_TRUE(SelectAndWait(study));
    ASSERT_EQ(Captions(study), QStringList({"CT 1 (5 images)"}));
    m_tree->setCurrentItem(study->child(0));
    ASSERT_TRUE(WaitUntil([this] { return FileRoot() && FileRoot()->childCount() == 5; }));
    // Body order differs from the order of the image numbers, so a list sorted by number would
    // fail here.
    EXPECT_EQ(Captions(FileRoot()),
              QStringList({"Image 4", "Image 2", "Image 5", "Image 1", "Image 3"}));

    ASSERT_TRUE(ShowFile(0));
    EXPECT_EQ(m_dialog->LastLoadStatus(), LoadStatus::LoadedGray);
    // The first sample tells which slice is shown: image n holds 1024 + 100 * (n - 1), so Image 4
    // gives 1324 and Image 2 below gives 1124.
    EXPECT_EQ(m_dialog->Image()[0], 1324);
    EXPECT_EQ(m_dialog->Info().patientName, L"DOE^JANE");
    // The rest of the series is fetched ahead; Down then shows the next slice from memory.
    ASSERT_TRUE(WaitUntil([this] { return !Status().contains(QStringLiteral("Fetched")); }));
    m_files->setFocus();
    QTest::keyClick(m_files, Qt::Key_Down);
    ASSERT_TRUE(WaitUntil([this] { return Status().startsWith(QStringLiteral("Image 2  ")); }));
    // The sample is read only after the status names the new image and the load has ended.
    ASSERT_TRUE(WaitUntil([this] { return !m_dialog->Loading(); }));
    EXPECT_EQ(m_dialog->Image()[0], 1124);
}

TEST_F(RemoteStudyTest, StepsThroughTheFramesOfARemoteInstance) {
    ASSERT_TRUE(SelectAndWait(m_archive));
    QTreeWidgetItem* study = ChildStartingWith(m_archive, QStringLiteral("Anonymized"));
    ASSERT_NE(study, nullptr) << Captions(m_archive).join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(SelectAndWait(study));
    m_tree->setCurrentItem(study->child(0));
    ASSERT_TRUE(WaitUntil([this] { return FileRoot() && FileRoot()->childCount() == 1; }));
    EXPECT_EQ(FileRoot()->child(0)->text(0), QStringLiteral("Image 1 (13 frames)"));
    ASSERT_TRUE(ShowFile(0));
    EXPECT_EQ(m_dialog->Info().frameCount, 13);
    ASSERT_TRUE(m_dialog->ShowFrame(12));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_dialog->LastLoadStatus(), LoadStatus::LoadedGray);
    // Stepping to another frame keeps the instance's caption at the start of the status.
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Image 1 (13 frames)  ")));
}

TEST_F(RemoteStudyTest, ListsStudiesInPagesUntilTheArchiveHasNoMore) {
    // A branch of its own, two studies a page, over the archive's three studies.
    QTreeWidget tree;
    // The tree is declared before the branch that works on it, so it is destroyed after it.
    std::vector<network::DicomWebServer> servers;
    servers.push_back(Server(s_shared.server->DicomWebRoot(),
                             QString::fromLatin1(fixtures::OrthancServer::kPassword),
                             QStringLiteral("paged")));
    CNetworkBranch branch(tree, std::move(servers), 2);
    // This tree holds nothing but the branch, so the network item is at index 0 here.
    QTreeWidgetItem* server = tree.topLevelItem(0)->child(0);
    server->setExpanded(true);
    const QString more = QStringLiteral("More studies…");
    // Three rows are the two studies of the first page and the row that asks for more.
    ASSERT_TRUE(WaitUntil([&] { return Captions(server).size() == 3; }));
    EXPECT_EQ(Captions(server).last(), more);

    branch.Select(server->child(2));
    ASSERT_TRUE(WaitUntil([&] {
        // The last page also leaves three rows, 2 + 1 studies, so the count alone cannot show that
        // it has arrived. The "More studies…" row and any "Listing" note must be gone too.
        return Captions(server).size() == 3 && !Captions(server).contains(more) &&
               !Captions(server).last().startsWith(QStringLiteral("Listing"));
    }));
    QStringList dates;
    for (int i = 0; i < server->childCount(); ++i)
        dates.push_back(server->child(i)->data(0, kRemoteDateRole).toString());
    QStringList newestFirst = dates;
    // Only the dates are compared, so studies of the same date may stand in either order.
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    EXPECT_EQ(dates, newestFirst);
    // Every study once: the pages are those the full listing shows.
    ASSERT_TRUE(SelectAndWait(m_archive));
    // Sorting leaves the order out of this comparison. Equal lists mean that no study was lost or
    // repeated between the pages.
    QStringList paged = Captions(server), all = Captions(m_archive);
    paged.sort();
    all.sort();
    EXPECT_EQ(paged, all);
}

TEST_F(RemoteStudyTest, SaysWhenTheLoginIsRefusedOrTheServerStops) {
    ASSERT_TRUE(SelectAndWait(m_locked));
    // The refusal takes the place of the studies, as the only row under the server.
    EXPECT_EQ(Captions(m_locked), QStringList({"locked refused the login (HTTP 401)"}));

    ASSERT_TRUE(SelectAndWait(m_archive));
    QTreeWidgetItem* study = ChildStartingWith(m_archive, QStringLiteral("DOE"));
    ASSERT_TRUE(study && SelectAndWait(study));
    m_tree->setCurrentItem(study->child(0));
    ASSERT_TRUE(WaitUntil([this] { return FileRoot() && FileRoot()->childCount() == 5; }));
    ASSERT_TRUE(ShowFile(0));
    // Fetching ahead must be over before the server stops, or the last slice might not be in
    // memory yet.
    ASSERT_TRUE(WaitUntil([this] { return !Status().contains(QStringLiteral("Fetched")); }));
    s_shared.server->Stop();  // the last test of the program: the server is not needed afterwards
    ASSERT_TRUE(ShowFile(4)); // held in memory
    // Index 4 in body order is Image 3, hence 1024 + 100 * 2.
    EXPECT_EQ(m_dialog->Image()[0], 1224);
    // SearchStudies is given no server, so the archive is selected first. The empty search then
    // makes it ask the stopped server again.
    m_tree->setCurrentItem(m_archive);
    m_dialog->SearchStudies(QString());
    ASSERT_TRUE(WaitUntil([this] {
        // One failure row must replace the three studies listed before.
        return Captions(m_archive).size() == 1 &&
               Captions(m_archive)[0].startsWith(QStringLiteral("cannot reach archive: "));
    }));
}
