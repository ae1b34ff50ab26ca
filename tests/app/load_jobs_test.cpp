// Loads as jobs off the window's thread: a newer request supersedes the older, whose result is
// dropped; closing while a load runs is safe; the window handles input while a file loads; what
// a worker hands over reaches the window's thread in order.
// Built for the ThreadSanitizer run (label "threaded").
#include "app/HandOver.h"
#include "app/LoadRunner.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/WaitUntil.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QLabel>
#include <QRadioButton>

#include <chrono>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// A side x side CT named patient: at 2048, a load of some 8 MiB of samples, long enough to be
// running while the test acts.
std::filesystem::path LargeFile(const fixtures::TempDir& dir, const std::string& patient,
                                int side = 2048) {
    fixtures::ImageSpec spec =
        fixtures::Ct12Bit(side, side, std::vector<int32_t>(static_cast<size_t>(side) * side, 1000));
    spec.attributes.push_back({DCM_PatientName, patient});
    const auto path = dir / (patient + ".dcm");
    fixtures::WriteFile(spec, path);
    return path;
}

std::filesystem::path SmallFile(const fixtures::TempDir& dir, const std::string& patient) {
    fixtures::ImageSpec spec = fixtures::Ct12Bit(4, 4, std::vector<int32_t>(16, 5));
    spec.attributes.push_back({DCM_PatientName, patient});
    const auto path = dir / (patient + ".dcm");
    fixtures::WriteFile(spec, path);
    return path;
}

std::wstring Wide(const std::filesystem::path& path) {
    return platform::FromUtf8(path.string());
}

struct Handed {
    std::vector<std::wstring> patients;
    std::vector<std::wstring> paths;
};

CLoadRunner::Done Recorder(Handed& handed) {
    return [&handed](const CLoadRunner::Request& request, LoadResult&& result) {
        handed.paths.push_back(request.path);
        handed.patients.push_back(result.info.patientName);
    };
}

TEST(LoadRunner, OnlyTheNewestRequestIsHandedOver) {
    fixtures::TempDir dir;
    const auto large = LargeFile(dir, "Large"), a = SmallFile(dir, "A"), b = SmallFile(dir, "B");
    Handed handed;
    CLoadRunner runner(Recorder(handed));
    // Requested together: the waiting ones are replaced.
    runner.Start({Wide(a)});
    runner.Start({Wide(large)});
    runner.Start({Wide(b)});
    ASSERT_TRUE(WaitUntil([&] { return !runner.Busy(); }));
    EXPECT_EQ(handed.patients, std::vector<std::wstring>{L"B"});
    // One running when the next comes: its result is dropped.
    handed = {};
    runner.Start({Wide(large)});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runner.Start({Wide(a)});
    ASSERT_TRUE(WaitUntil([&] { return !runner.Busy(); }));
    QTest::qWait(50); // a dropped result would arrive by now
    EXPECT_EQ(handed.patients, std::vector<std::wstring>{L"A"});
}

// Two windows' runners load at once; each gets its own file, the toolkit's work taking turns.
TEST(LoadRunner, RunnersLoadSideBySide) {
    fixtures::TempDir dir;
    const auto a = LargeFile(dir, "A"), b = SmallFile(dir, "B");
    Handed first, second;
    CLoadRunner one(Recorder(first)), two(Recorder(second));
    for (int round = 0; round < 3; ++round) {
        one.Start({Wide(a)});
        two.Start({Wide(b)});
        ASSERT_TRUE(WaitUntil([&] { return !one.Busy() && !two.Busy(); }));
    }
    EXPECT_EQ(first.patients, std::vector<std::wstring>(3, L"A"));
    EXPECT_EQ(second.patients, std::vector<std::wstring>(3, L"B"));
}

TEST(LoadRunner, EndingWhileALoadRunsDropsItsResult) {
    fixtures::TempDir dir;
    const auto large = LargeFile(dir, "Large");
    Handed handed;
    {
        CLoadRunner runner(Recorder(handed));
        runner.Start({Wide(large)});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QTest::qWait(50);
    EXPECT_TRUE(handed.patients.empty());
}

// Two workers post closures holding memory they wrote while the owner's thread stays awake in its
// loop: each worker's closures run on the owner's thread, in the order posted.
TEST(HandOver, RunsEachWorkersClosuresInOrderOnTheOwnersThread) {
    CHandOver handOver;
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<std::vector<int>> received(2);
    bool elsewhere = false;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 2; ++worker)
        workers.emplace_back([&, worker] {
            for (int count = 0; count < 500; ++count) {
                auto value = std::make_unique<int>(count);
                handOver.Post([&, worker, value = std::shared_ptr<int>(std::move(value))] {
                    elsewhere |= std::this_thread::get_id() != owner;
                    received[worker].push_back(*value);
                });
            }
        });
    std::vector<int> expected(500);
    std::iota(expected.begin(), expected.end(), 0);
    ASSERT_TRUE(WaitUntil([&] { return received[0].size() == 500 && received[1].size() == 500; }));
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(received[0], expected);
    EXPECT_EQ(received[1], expected);
}

// A closure that ends its hand-over's owner drops the closures after it.
TEST(HandOver, ClosuresAfterOneThatEndsTheOwnerAreDropped) {
    auto handOver = std::make_unique<CHandOver>();
    std::vector<int> ran;
    std::thread worker([&] {
        handOver->Post([&] { ran.push_back(1); });
        handOver->Post([&] {
            ran.push_back(2);
            handOver.reset();
        });
        handOver->Post([&] { ran.push_back(3); });
    });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return !handOver; }));
    QTest::qWait(20);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

class LoadJobsTest : public DialogTest {};

// A click on a preset while a large file loads is handled at once; the picture and the texts of
// the file change together when its load ends.
TEST_F(LoadJobsTest, InputIsHandledWhileAFileLoads) {
    const auto large = LargeFile(m_files, "Large");
    m_dialog->LoadFile(Wide(large));
    ASSERT_TRUE(m_dialog->Loading());
    QRadioButton* bone = Radio("IDC_RADIO_BONE");
    QTest::mouseClick(bone, Qt::LeftButton);
    EXPECT_TRUE(bone->isChecked());
    EXPECT_TRUE(m_dialog->Loading()) << "the click did not wait for the load";
    EXPECT_EQ(m_dialog->Info().patientName, L"") << "no texts before the picture";
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_dialog->Info().patientName, L"Large");
    EXPECT_EQ(m_dialog->Image().m_nWidth, 2048);
}

// A newer selection supersedes the load that runs: the screen shows the newer file only.
TEST_F(LoadJobsTest, ANewerSelectionSupersedesTheRunningLoad) {
    const auto large = LargeFile(m_files, "Large"), small = SmallFile(m_files, "Small");
    m_dialog->LoadFile(Wide(large));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_dialog->LoadFile(Wide(small));
    ASSERT_TRUE(WaitForLoads());
    QTest::qWait(50);
    EXPECT_EQ(m_dialog->Info().patientName, L"Small");
    EXPECT_EQ(m_dialog->Image().m_nWidth, 4);
}

// Over the viewport the busy cursor shows once a load has run for a moment (a 4096 x 4096 image
// takes longer), and goes with it.
TEST_F(LoadJobsTest, BusyCursorShowsOverTheViewportWhileALoadRuns) {
    const auto large = LargeFile(m_files, "Large", 4096);
    QCursor::setPos(m_dialog->mapToGlobal(OverView(100, 100)));
    m_dialog->LoadFile(Wide(large));
    EXPECT_NE(m_dialog->cursor().shape(), Qt::BusyCursor) << "not at once";
    bool busySeen = false;
    ASSERT_TRUE(WaitUntil([&] {
        busySeen = busySeen || m_dialog->cursor().shape() == Qt::BusyCursor;
        return !m_dialog->Loading();
    }));
    EXPECT_TRUE(busySeen);
    EXPECT_NE(m_dialog->cursor().shape(), Qt::BusyCursor);
}

// While another file loads past the busy delay, the image area and the status line name it and
// the earlier file's picture and values are gone; its own picture follows.
TEST_F(LoadJobsTest, TheEarlierImageLeavesTheScreenWhileAnotherFileLoads) {
    const auto small = SmallFile(m_files, "Small"), large = LargeFile(m_files, "Large", 4096);
    ASSERT_TRUE(Load(small));
    const QImage smallPicture = View()->Picture();
    QLabel* status = Control<QLabel>("IDC_STATUS");
    m_dialog->LoadFile(Wide(large));
    EXPECT_EQ(View()->Picture(), smallPicture) << "not at once";
    ASSERT_TRUE(
        WaitUntil([&] { return status->text() == "Loading Large.dcm" || !m_dialog->Loading(); }));
    ASSERT_TRUE(m_dialog->Loading()) << "the 4096 x 4096 load ran past the busy delay";
    EXPECT_NE(View()->Picture(), smallPicture);
    EXPECT_TRUE(m_dialog->Image().empty()) << "no values of the earlier file under the mouse";
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_dialog->Image().m_nWidth, 4096);
    EXPECT_TRUE(status->text().startsWith("Large.dcm")) << status->text().toStdString();
}

TEST_F(LoadJobsTest, ClosingWhileAFileLoadsIsSafe) {
    const auto large = LargeFile(m_files, "Large");
    m_dialog->LoadFile(Wide(large));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_dialog->close();
    m_dialog.reset();
    QTest::qWait(50);
}

} // namespace
