#pragma once
// What the real binary extracts from an image: every file the listing shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {

// Every file the listing of image (in dir) shows, extracted, as "image/path" -> bytes.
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

}  // namespace volcat::test
