// The header window: every element of the file on display, decoded as the overlay texts are.
#include "app/HeaderDlg.h"
#include "tests/app/DialogFixture.h"

#include <QApplication>
#include <QClipboard>

#include <fstream>

namespace {

// Checks the header listing at two levels: as read straight from a file, and as rows in the
// dialog's header window. The first two tests call ReadHeaderElements and look elements up with
// Find, whose result points into the listing, so the listing must outlive it. The dialog test
// loads files through the fixture and looks up tree rows with Rows instead. All three tests skip
// when the sample files are absent.
const HeaderElement* Find(const std::vector<HeaderElement>& elements, uint16_t group,
                          uint16_t element) {
    for (const HeaderElement& listed : elements) {
        if (listed.group == group && listed.element == element)
            return &listed;
        // A sequence's children are its items, which are not compared themselves; the search goes
        // on in the elements of each. It runs depth first, so a match inside an earlier sequence
        // wins over a later one at the top level.
        for (const HeaderElement& item : listed.children)
            if (const HeaderElement* found = Find(item.children, group, element))
                return found;
    }
    return nullptr;
}

// The visible rows of the tree whose tag column reads tag.
QList<QTreeWidgetItem*> Rows(QTreeWidget* tree, const QString& tag) {
    QList<QTreeWidgetItem*> rows;
    // findItems also returns rows the search has hidden, hence the filter on isHidden, which reads
    // the row's own flag and not its parents'.
    for (QTreeWidgetItem* item : tree->findItems(tag, Qt::MatchExactly | Qt::MatchRecursive, 0))
        if (!item->isHidden())
            rows << item;
    return rows;
}

} // namespace

TEST(HeaderElements, TextsAreDecodedWithTheFilesCharacterSet) {
    SKIP_WITHOUT_SAMPLES();
    const struct {
        const char* file;
        const wchar_t* name;
    } cases[] = {{"chrH31.dcm", L"Yamada^Tarou=山田^太郎=やまだ^たろう"},
                 {"chrH32.dcm", L"ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"},
                 {"chrGreek.dcm", L"Διονυσιος"}};
    for (const auto& c : cases) {
        const HeaderListing listing =
            ReadHeaderElements(platform::FromUtf8((fixtures::SamplesDir() / c.file).string()));
        // An empty reason means the file was read; the assertion stops here with the reason
        // printed otherwise.
        ASSERT_EQ(listing.reason, "") << c.file;
        const HeaderElement* name = Find(listing.elements, 0x0010, 0x0010);
        ASSERT_NE(name, nullptr) << c.file;
        EXPECT_EQ(name->vr, "PN");
        EXPECT_EQ(name->name, "PatientName");
        EXPECT_EQ(name->value, c.name) << c.file;
        const HeaderElement* pixels = Find(listing.elements, 0x7FE0, 0x0010);
        ASSERT_NE(pixels, nullptr) << c.file;
        EXPECT_EQ(pixels->value, L"1024 bytes") << "32 x 32, 8 bits: its size, not its bytes";
        EXPECT_EQ(listing.elements.front().group, 0x0002) << "the meta header first";
    }
}

TEST(HeaderElements, SequencesAreTreesAndBadFilesSayWhy) {
    SKIP_WITHOUT_SAMPLES();
    const HeaderListing enhanced = ReadHeaderElements(
        platform::FromUtf8((fixtures::SamplesDir() / "eCT_Supplemental.dcm").string()));
    const HeaderElement* shared = Find(enhanced.elements, 0x5200, 0x9229);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->vr, "SQ");
    ASSERT_EQ(shared->children.size(), 1U);
    EXPECT_EQ(shared->children[0].name, "Item 1");
    // Starting from the item's children keeps a match elsewhere in the file from passing.
    EXPECT_NE(Find(shared->children[0].children, 0x0028, 0x9110), nullptr)
        << "Pixel Measures inside the shared groups";
    fixtures::TempDir dir;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // read.
    std::ofstream(dir / "text.dcm") << "not a DICOM file";
    const HeaderListing bad = ReadHeaderElements(platform::FromUtf8((dir / "text.dcm").string()));
    EXPECT_TRUE(bad.elements.empty());
    EXPECT_FALSE(bad.reason.empty());
}

TEST_F(DialogTest, HeaderWindowFollowsTheFileSearchesAndCopies) {
    SKIP_WITHOUT_SAMPLES();
    ASSERT_TRUE(Load(fixtures::SamplesDir() / "chrGreek.dcm"));
    QTest::keyClick(m_dialog.get(), Qt::Key_I);
    CHeaderDlg* header = m_dialog->HeaderWindow();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    QList<QTreeWidgetItem*> name = Rows(header->Tree(), "(0010,0010)");
    ASSERT_EQ(name.size(), 1);
    EXPECT_EQ(name[0]->text(3), QString::fromWCharArray(L"Διονυσιος"));
    // The search keeps matching rows only.
    header->Search()->setText("patientname");
    // The search text is lower case and the name is PatientName, so case must not matter.
    EXPECT_EQ(Rows(header->Tree(), "(0010,0010)").size(), 1);
    EXPECT_TRUE(Rows(header->Tree(), "(0008,0060)").isEmpty());
    header->Search()->clear();
    // The row's return shows that the filter had hidden it, not that the file lacks the element.
    EXPECT_EQ(Rows(header->Tree(), "(0008,0060)").size(), 1);
    // Rows copy as tab-separated lines (Ctrl+C, tried on a real X server: the offscreen
    // platform hands the key to the main window's shortcut).
    header->Tree()->setCurrentItem(name[0]);
    header->CopySelectedRows();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromWCharArray(L"(0010,0010)\tPN\tPatientName\tΔιονυσιος\n"));
    // Another file on display: the window lists it.
    ASSERT_TRUE(Load(fixtures::SamplesDir() / "chrH31.dcm"));
    // The rows are looked up again because the earlier pointers belong to the previous file's
    // listing.
    name = Rows(header->Tree(), "(0010,0010)");
    ASSERT_EQ(name.size(), 1);
    EXPECT_EQ(name[0]->text(3), QString::fromWCharArray(L"Yamada^Tarou=山田^太郎=やまだ^たろう"));
}
