// The renderer under a 2 GiB address-space limit ("ulimit -v", strict overcommit, a container's
// limit): every sample that loads without the limit loads with it, in --info and in --png, and
// no sample ends the process otherwise than with a load's own exit status.
#include "tests/support/BrokenFiles.h"
#include "tests/support/DicomFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr size_t kAddressSpaceLimit = size_t{2} << 30;

std::vector<std::filesystem::path> Samples() {
    std::vector<std::filesystem::path> samples;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures::SamplesDir())) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension != ".tsv" && extension != ".md")
            samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

TEST(AddressSpace, EverySampleLoadsUnderATwoGibibyteLimitAsWithout) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory takes terabytes of address space";
#endif
    const fixtures::TempDir dir;
    const std::vector<std::vector<std::string>> modes = {{"--info"},
                                                         {"--png", (dir / "%n.png").string()}};
    int loaded = 0;
    for (const auto& sample : Samples()) {
        for (std::vector<std::string> arguments : modes) {
            arguments.push_back(sample.string());
            SCOPED_TRACE(sample.filename().string() + " " + arguments.front());
            const fixtures::ChildRun free = fixtures::RunRenderToolLimited(arguments, 0);
            const fixtures::ChildRun limited =
                fixtures::RunRenderToolLimited(arguments, kAddressSpaceLimit);
            ASSERT_TRUE(free.finished);
            ASSERT_TRUE(limited.finished) << "ended by a signal under the limit";
            EXPECT_EQ(limited.exitCode, free.exitCode);
            loaded += free.exitCode == 0;
        }
    }
    EXPECT_GT(loaded, 100) << "most samples load";
}

} // namespace
