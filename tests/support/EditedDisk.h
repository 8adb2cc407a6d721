#pragma once
// What the readers see of disk bytes an editor changed, read back as a change's
// verification reads them.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "image/DiskUsage.h"
#include "output/HostText.h"
#include "write/DiskEditor.h"
#include "write/DiskSnapshot.h"

namespace volcat::test {

inline DiskSnapshot SnapshotOfBytes(const std::vector<std::uint8_t>& disk) {
    std::string why;
    auto snapshot = TakeSnapshotOfBytes(disk, why);
    EXPECT_TRUE(snapshot) << why;
    return snapshot ? std::move(*snapshot) : DiskSnapshot{};
}

// The usage problems in one line, for a failed expectation's message.
inline std::string Problems(const DiskUsage& usage) {
    std::string text;
    for (const auto* faults : {&usage.problems, &usage.unowned})
        for (const std::wstring& fault : *faults) text += std::string(fault.begin(), fault.end()) + "; ";
    return text;
}

// Bytes that differ from file to file, so that a file read from the wrong blocks shows.
inline FileToAdd File(std::wstring name, std::size_t size, std::uint8_t seed = 1) {
    FileToAdd file;
    file.name = std::move(name);
    for (std::size_t i = 0; i < size; ++i) file.data.push_back(static_cast<std::uint8_t>(seed + i * 7 + i / 256));
    return file;
}

// Every entry of before is in after with the same item and data, except those named.
inline void ExpectKept(const DiskSnapshot& before, const DiskSnapshot& after,
                       const std::set<std::wstring>& changed = {}) {
    for (const auto& [path, entry] : before.entries) {
        if (changed.contains(path)) continue;
        const auto found = after.entries.find(path);
        ASSERT_NE(found, after.entries.end()) << EncodeUtf8(path);
        EXPECT_EQ(found->second.item, entry.item) << EncodeUtf8(path);
        EXPECT_EQ(found->second.data, entry.data) << EncodeUtf8(path);
    }
}

// The added file lists where and as the editor said, and reads back byte for byte.
inline void ExpectAdded(const DiskSnapshot& snapshot, const EditResult& result, const FileToAdd& file) {
    const auto found = snapshot.entries.find(result.path);
    ASSERT_NE(found, snapshot.entries.end()) << EncodeUtf8(result.path);
    const SnapshotEntry& entry = found->second;
    EXPECT_FALSE(entry.directory);
    EXPECT_TRUE(entry.read.Complete());
    EXPECT_EQ(entry.data, file.data) << EncodeUtf8(result.path);
    EXPECT_EQ(static_cast<std::uint32_t>(entry.item.length), result.listedLength);
    ASSERT_TRUE(result.listedLoadAddress);
    EXPECT_EQ(entry.item.loadAddress, *result.listedLoadAddress);
    EXPECT_EQ(result.listedLength, file.data.size());
}

}  // namespace volcat::test
