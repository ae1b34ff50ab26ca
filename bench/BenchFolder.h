#pragma once

#include "tests/support/DicomFixtures.h"

#include <filesystem>
#include <optional>

// The folder a benchmark makes its files in: the one its first argument names (kept, for trying
// the viewer by hand on them), else a temporary folder removed at the end.
class BenchFolder {
public:
    BenchFolder(int argc, char** argv) {
        if (argc < 2)
            m_temporary.emplace();
        m_path = argc >= 2 ? std::filesystem::path(argv[1]) : m_temporary->path();
        std::filesystem::create_directories(m_path);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::optional<fixtures::TempDir> m_temporary;
    std::filesystem::path m_path;
};
