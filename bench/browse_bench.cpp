// The browsing trees filled from large folders, each beside a bare readdir of the same folders
// in the same run: 10,000 files into the file tree, 2,000 subfolders into the folder tree (the
// worker's walk after an expansion), and the next walk that lists those 2,000 folders ahead.

#include "browse/FileTree.h"
#include "browse/FolderTree.h"
#include "platform/KnownFolders.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kFiles = 10000;
constexpr int kSubfolders = 2000;

// files holds the files, desk/folders the subfolders; desk stands for the desktop folder.
struct Folders {
    Folders() {
        std::filesystem::create_directories(Path("files"));
        for (int i = 0; i < kFiles; ++i)
            std::ofstream{Path("files/file" + std::to_string(i) + ".dcm")};
        for (int i = 0; i < kSubfolders; ++i)
            std::filesystem::create_directories(Path("desk/folders/sub" + std::to_string(i)));
        platform::SetFolderSourceForTesting(
            platform::FolderSource{QString::fromStdString(Path("desk")).toStdWString(), L"", {}});
    }
    std::string Path(const std::string& relative) const {
        return dir.path().toStdString() + "/" + relative;
    }
    QTemporaryDir dir;
};

const Folders& TestFolders() {
    static const Folders folders;
    return folders;
}

int BareReaddir(const std::string& folder) {
    int count = 0;
    DIR* stream = opendir(folder.c_str());
    while (const dirent* entry = readdir(stream))
        count += entry->d_name[0] != '.';
    closedir(stream);
    return count;
}

void BM_BareReaddirFiles(benchmark::State& state) {
    const std::string folder = TestFolders().Path("files");
    for (auto _ : state)
        benchmark::DoNotOptimize(BareReaddir(folder));
}

void BM_FillFileTree(benchmark::State& state) {
    const std::wstring folder = QString::fromStdString(TestFolders().Path("files/")).toStdWString();
    QTreeWidget fileTree;
    for (auto _ : state)
        FillFileTree(fileTree, folder);
    if (fileTree.topLevelItem(0)->childCount() != kFiles)
        state.SkipWithError("the file tree does not hold every file");
}

void BM_BareReaddirSubfolders(benchmark::State& state) {
    const std::string folder = TestFolders().Path("desk/folders");
    for (auto _ : state)
        benchmark::DoNotOptimize(BareReaddir(folder));
}

void BM_BareReaddirEachSubfolder(benchmark::State& state) {
    const std::string folder = TestFolders().Path("desk/folders/sub");
    for (auto _ : state) {
        for (int i = 0; i < kSubfolders; ++i)
            benchmark::DoNotOptimize(BareReaddir(folder + std::to_string(i)));
    }
}

// Expands item and returns the seconds until the walk that this starts reports its end.
double TimeWalk(benchmark::State& state, CFolderTree& tree, QTreeWidgetItem* item) {
    QSignalSpy walks(&tree, &CFolderTree::walkFinished);
    const auto start = std::chrono::steady_clock::now();
    item->setExpanded(true);
    if (!walks.wait(60000))
        state.SkipWithError("the walk did not end");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Expanding the desktop gives its child "folders" its 2,000 subfolders; expanding "folders"
// then (listAhead) lists each of those 2,000 folders one level ahead. Times the last walk.
void BM_FolderTreeExpand(benchmark::State& state, bool listAhead) {
    TestFolders();
    for (auto _ : state) {
        CFolderTree tree;
        tree.FillFolderRoots();
        QTreeWidgetItem* desktop = tree.topLevelItem(0);
        double seconds = TimeWalk(state, tree, desktop);
        if (desktop->child(0)->childCount() != kSubfolders)
            state.SkipWithError("the folder tree does not hold every subfolder");
        if (listAhead)
            seconds = TimeWalk(state, tree, desktop->child(0));
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BM_BareReaddirFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillFileTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReaddirSubfolders)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FolderTreeExpand, Lists2000Subfolders, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_BareReaddirEachSubfolder)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FolderTreeExpand, ListsAhead2000Folders, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
