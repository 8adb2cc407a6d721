#pragma once
// What a written disk gives back through the real binary: every file extracted,
// and its usage checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {

// Every file the listing of image shows, extracted, as path -> bytes.
inline std::map<std::string, std::string> Extracted(const std::filesystem::path& dir, const std::string& image) {
    const std::filesystem::path out = dir / "out";
    std::filesystem::remove_all(out);
    const VolcatRun run = RunVolcat(dir, {"--extract", out.string(), "-l", "/dev/null", "-t", "/dev/null", image});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(out)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), out).string()] = ReadFileBytes(entry.path());
    return files;
}

// A run that must succeed; its standard error shown when it does not.
inline void RunOk(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    const VolcatRun run = RunVolcat(dir, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

inline void ExpectSound(const std::filesystem::path& dir, const std::string& image) {
    const VolcatRun usage = RunVolcat(dir, {"--usage", image});
    EXPECT_EQ(usage.exitCode, 0) << usage.out << usage.err;
}

}  // namespace volcat::test
