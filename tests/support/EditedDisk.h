#pragma once
// What the readers see of disk bytes an editor changed: the bytes are written to an
// image file and read back as a change's verification reads them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/DiskUsage.h"
#include "support/TempDir.h"
#include "write/DiskSnapshot.h"

namespace volcat::test {

inline DiskSnapshot SnapshotOfBytes(const std::vector<std::uint8_t>& disk) {
    TempDir folder;
    const std::filesystem::path image = folder / "disk.img";
    {
        std::ofstream out(image, std::ios::binary);
        out.write(reinterpret_cast<const char*>(disk.data()), static_cast<std::streamsize>(disk.size()));
    }
    std::string why;
    auto snapshot = TakeSnapshot(image.string(), why);
    EXPECT_TRUE(snapshot) << why;
    return snapshot ? std::move(*snapshot) : DiskSnapshot{};
}

// The usage problems in one line, for a failed expectation's message.
inline std::string Problems(const DiskUsage& usage) {
    std::string text;
    for (const std::wstring& problem : usage.problems) text += std::string(problem.begin(), problem.end()) + "; ";
    return text;
}

}  // namespace volcat::test
