#include "browse/DirectoryListing.h"
#include "platform/FileSystemPath.h"
#include "platform/KnownFolders.h"
#include "platform/TextEncoding.h"
#include "tests/browse/BrowseFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using Names = std::vector<std::wstring>;

namespace {

Names Subfolders(const std::wstring& path) {
    Names list{L"left over"};
    ListSubfolders(list, path);
    return list;
}

Names Files(const std::wstring& path) {
    Names list{L"left over"};
    ListFiles(list, path);
    return list;
}

} // namespace

TEST(DirectoryListing, NamesComeInCaseInsensitiveOrderTiesByExactName) {
    fixtures::TempFolder folder;
    folder.Files({"b", "a", "A", "_x", "C", "é", "Z", "10", "9"});
    // Upper-case keys: "10" < "9" < "A" = "A" < "B" < "C" < "Z" < "_X" < "É".
    EXPECT_EQ(Files(folder.Path()),
              (Names{L"10", L"9", L"A", L"a", L"b", L"C", L"Z", L"_x", L"é"}));
}

TEST(DirectoryListing, FoldersAndFilesAreSplitByTheDirectoryFlag) {
    fixtures::TempFolder folder;
    folder.Folders({"dir", ".hidden dir", "..dots", "target/inner"});
    folder.Files({"file.dcm", ".hidden file", "noext", "dir/nested file"});
    folder.Link("target", "link to folder");
    folder.Link("file.dcm", "link to file");
    folder.Link("missing", "broken link");
    EXPECT_EQ(Subfolders(folder.Path()),
              (Names{L"..dots", L".hidden dir", L"dir", L"link to folder", L"target"}));
    EXPECT_EQ(Files(folder.Path()),
              (Names{L".hidden file", L"broken link", L"file.dcm", L"link to file", L"noext"}));
}

TEST(DirectoryListing, EmptyAndMissingFoldersAndFilesListNothing) {
    fixtures::TempFolder folder;
    folder.Folders({"empty"});
    for (const std::wstring& path : {folder.Path(L"empty/"), folder.Path(L"missing/")}) {
        EXPECT_TRUE(Subfolders(path).empty());
        EXPECT_TRUE(Files(path).empty());
    }
    folder.Files({"plain"});
    EXPECT_TRUE(Files(folder.Path(L"plain/")).empty());
}

TEST(DirectoryListing, PathWithoutFinalSeparatorMatchesNamesThatBeginWithItsLastPart) {
    fixtures::TempFolder folder;
    folder.Folders({"scan", "Scans", "other"});
    folder.Files({"scan1.dcm", "SCAN2", "notes"});
    EXPECT_EQ(Subfolders(folder.Path(L"sca")), (Names{L"scan", L"Scans"}));
    EXPECT_EQ(Files(folder.Path(L"scan")), (Names{L"scan1.dcm", L"SCAN2"}));
}

TEST(DirectoryListing, EmptyPathSearchesTheCurrentDirectory) {
    fixtures::TempFolder folder;
    folder.Folders({"here"});
    folder.Files({"here.txt"});
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(folder.Path()));
    const Names subfolders = Subfolders(L"");
    const Names files = Files(L"");
    std::filesystem::current_path(previous);
    EXPECT_EQ(subfolders, (Names{L"here"}));
    EXPECT_EQ(files, (Names{L"here.txt"}));
}

TEST(DirectoryListing, DrivesComeFromTheFolderSource) {
    fixtures::FolderSourceScope scope({L"", L"", {L"/", L"/media/usb/"}});
    Names list{L"left over"};
    EXPECT_EQ(ListDrives(list), 2);
    EXPECT_EQ(list, (Names{L"/", L"/media/usb/"}));
}

TEST(DirectoryListing, SystemDrivesBeginWithTheFileSystemRoot) {
    Names list;
    const int count = ListDrives(list);
    ASSERT_GE(count, 1);
    EXPECT_EQ(count, static_cast<int>(list.size()));
    EXPECT_EQ(list.front(), L"/");
    for (const std::wstring& root : list)
        EXPECT_TRUE(root.ends_with(L'/')) << platform::ToUtf8(root);
}

TEST(KnownFolders, MediaMountPointsAreTheMountsBelowTheMediaFolders) {
    const char* table = "/dev/sda1 / ext4 rw 0 0\n"
                        "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
                        "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
                        "/dev/sr0 /run/media/bob/CD ro 0 0\n"
                        "tmpfs /mnt tmpfs rw 0 0\n"
                        "tmpfs /media tmpfs rw 0 0\n"
                        "/dev/sdd1 /home/mnt/x ext4 rw 0 0\n"
                        "/dev/sdc1 /mnt/data ext4 rw 0 0\n";
    EXPECT_EQ(platform::MediaMountPoints(table),
              (Names{L"/media/ann/USB STICK/", L"/mnt/data/", L"/run/media/bob/CD/"}));
}

TEST(KnownFolders, KnownFoldersArePresentOnlyWhenTheyExist) {
    fixtures::TempFolder folder;
    folder.Folders({"desk"});
    fixtures::FolderSourceScope scope({folder.Path(L"desk"), folder.Path(L"gone"), {L"/"}});
    EXPECT_EQ(platform::DesktopFolder(), folder.Path(L"desk"));
    EXPECT_EQ(platform::DocumentsFolder(), std::nullopt);
}

// Names that are not UTF-8 keep their bytes: the name listed opens that entry and no other, even
// beside a name that is the UTF-8 form of U+FFFD.
TEST(DirectoryListing, NamesThatAreNotUtf8KeepTheirBytes) {
    fixtures::TempFolder folder;
    folder.Folders({"caf\xe9"});
    folder.Files({"caf\xe9/\xff.dcm", "caf\xe9/\xef\xbf\xbd.dcm"});
    EXPECT_EQ(Subfolders(folder.Path()), (Names{L"caf\xDCE9"}));
    const Names files = Files(folder.Path(L"caf\xDCE9/"));
    EXPECT_EQ(files, (Names{L"\xFFFD.dcm", L"\xDCFF.dcm"}));
    for (const std::wstring& name : files) {
        const auto bytes = platform::ToFileSystemPath(folder.Path(L"caf\xDCE9/") + name);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(std::filesystem::is_regular_file(*bytes));
    }
    EXPECT_EQ(platform::ShownWithReplacements(L"caf\xDCE9/\xDCFF.dcm"), L"caf\xFFFD/\xFFFD.dcm");
}

TEST(TextEncoding, KeptBytesComeBackAsTheyWere) {
    for (const std::string bytes :
         {"plain", "caf\xe9", "\xff", "\xef\xbf\xbd", "\xed\xb2\x80", "\xc3", "\xe6\x97\xa5\xe6"}) {
        const std::wstring wide = platform::FromUtf8KeepingBytes(bytes);
        EXPECT_EQ(platform::ToUtf8KeepingBytes(wide), bytes);
    }
    EXPECT_EQ(platform::FromUtf8KeepingBytes("\xed\xb2\x80"), L"\xDCED\xDCB2\xDC80")
        << "an encoded surrogate is not UTF-8: its bytes are kept";
    EXPECT_EQ(platform::FromUtf8("caf\xe9"), L"caf\xFFFD") << "plain decoding is unchanged";
}
