#pragma once
// One catalogue entry of a disk, as every reader produces it. Directories are not
// nested objects: an item names the directory that holds it (parentDir) and a
// directory item carries its own number (dirNumber).

#include <cstdint>
#include <string>

namespace volcat {

constexpr std::int32_t ATTR_PROTECTED = 0x01;
constexpr std::int32_t ATTR_HIDDEN = 0x02;
constexpr std::int32_t ATTR_FREE = 0x04;
constexpr std::int32_t ATTR_BAD = 0x08;
constexpr std::int32_t ATTR_TENTATIVE = 0x10;
constexpr std::int32_t ATTR_LOGDISK = 0x20;
constexpr std::int32_t ATTR_DIR = 0x80;

constexpr std::int32_t KIND_PARENT = 0;
constexpr std::int32_t KIND_DIR = 1;
constexpr std::int32_t KIND_LOGDISK = 3;
constexpr std::int32_t KIND_FILE = 4;

struct CatalogItem {
    std::wstring name;
    std::int32_t attributes = 0;
    std::int32_t kind = 0;
    std::int32_t parentDir = 0;
    std::int32_t dirNumber = 0;
    std::int32_t loadAddress = 0;
    std::int32_t length = 0;
    std::int32_t blockCount = 0;
    std::int32_t startBlock = 0;
    std::int32_t timestamp = 0;

    bool operator==(const CatalogItem&) const = default;
};

}  // namespace volcat
