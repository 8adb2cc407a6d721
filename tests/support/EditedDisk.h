#pragma once
// What the readers see of disk bytes an editor changed, read back as a change's
// verification reads them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/DiskUsage.h"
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

}  // namespace volcat::test
