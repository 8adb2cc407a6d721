#include "listing/FormatDetector.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "image/ByteOrder.h"
#include "image/ImageFile.h"
#include "readers/AltproPartitionTable.h"
#include "readers/CFlpMkdos.h"

namespace volcat {

namespace {

using Block = std::array<std::uint8_t, 512>;

// Boot flag: a BK boot block starts with NOP (0240) unless the second word is 5.
constexpr std::uint16_t kNop = 0240;
constexpr std::uint16_t kNotBootable = 5;

// MicroDOS family: block 0 word at 0400, MKDOS adds its own mark at 0402.
constexpr std::uint8_t kAodosByte = 032;

// FAT family boot sector.
constexpr std::uint8_t kAndosSectorsPerCluster = 4;
constexpr std::uint16_t kAndosRootEntries = 0160;
constexpr std::uint8_t kAndosMediaByte = 0xF9;
constexpr std::uint16_t kAndosFatSectors = 2;

// HC-DOS boot block words at 2, 4 and 6.
constexpr std::uint16_t kHcdosWord2 = 012700;
constexpr std::uint16_t kHcdosWord4 = 0404;
constexpr std::uint16_t kHcdosWord6 = 0104012;

// CSIDOS3 marks the header of its first catalogue block, 1024 bytes into the disk.
constexpr std::int64_t kCsidosBlock = 02000;
constexpr std::uint16_t kCsidosMark = 0123123;
constexpr std::uint16_t kCsidosMarkAlt = 0123124;

bool HasText(ByteSpan block, std::size_t offset, std::string_view text) {
    const ByteSpan bytes = field(block, offset, text.size());
    return bytes.size() == text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

std::uint8_t FoldAsciiUpper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

// Case-insensitive search for a boot-loader message starting below limit.
bool FindBootSignature(ByteSpan block, std::string_view pattern, std::size_t limit) {
    if (pattern.empty() || block.size() < pattern.size()) return false;
    const std::size_t starts = std::min(limit, block.size() - pattern.size() + 1);
    const auto matchesAt = [&](ByteSpan::iterator at) {
        return std::equal(pattern.begin(), pattern.end(), at, [](char expected, std::uint8_t actual) {
            return FoldAsciiUpper(actual) == FoldAsciiUpper(static_cast<std::uint8_t>(expected));
        });
    };
    // The messages start with "?", which folding leaves alone: only its places are tried.
    const auto end = block.begin() + static_cast<std::ptrdiff_t>(starts);
    for (auto at = std::find(block.begin(), end, pattern.front()); at != end; at = std::find(at + 1, end, pattern.front()))
        if (matchesAt(at)) return true;
    return false;
}

OsType ClassifyMicrodosFamily(ByteSpan block) {
    const std::uint16_t word6 = le16(block, 6);
    if (byteAt(block, 4) == kAodosByte && (word6 == 0400 || word6 == 01000)) return OS_AODOS;
    if (HasText(block, 4, " AO-DOS ")) return OS_AODOS;
    if (HasText(block, 4, "NORD ")) return OS_NORD;
    if (le16(block, kMkdosMarkOffset) == kMkdosMark) return OS_MKDOS;
    return OS_MICRODOS;
}

bool LooksLikeFatBootSector(ByteSpan block) {
    const bool andosParameters = HasText(block, 4, "ANDOS ") && byteAt(block, 13) == kAndosSectorsPerCluster &&
                                 le16(block, 17) == kAndosRootEntries && byteAt(block, 21) == kAndosMediaByte &&
                                 le16(block, 22) == kAndosFatSectors;
    return andosParameters || HasText(block, 54, "FAT12   ");
}

// The first FAT must start with the media byte and 0xFF; the label then names the system.
OsType ClassifyFatDisk(ImageFile& file, std::int64_t offset, ByteSpan block) {
    const std::int64_t fatStart = offset + static_cast<std::int64_t>(le16(block, 11)) * le16(block, 14);
    std::array<std::uint8_t, 2> fat{};
    if (file.ReadAt(fatStart, fat) != fat.size()) return OS_UNKNOWN;
    if (fat[0] != byteAt(block, 21) || fat[1] != 0xFF) return OS_UNKNOWN;
    if (HasText(block, 4, "ANDOS ")) return OS_ANDOS;
    if (HasText(block, 4, "DX-DOS")) return OS_DXDOS;
    return OS_UNKNOWN;
}

bool IsHcdos(ByteSpan block) {
    return le16(block, 2) == kHcdosWord2 && le16(block, 4) == kHcdosWord4 && le16(block, 6) == kHcdosWord6;
}

bool IsRt11(ByteSpan block) {
    return FindBootSignature(block, "?BOOT-U-", 504) || FindBootSignature(block, "?QUBOOT-U-", 502);
}

OsType ProbeCsidos3(ImageFile& file, std::int64_t offset) {
    Block block{};
    if (file.ReadAt(offset + kCsidosBlock, block) != block.size()) return OS_READ_ERROR;
    const std::uint16_t third = le16(block, 8);
    const bool marked = le16(block, 4) == kCsidosMark && le16(block, 6) == kCsidosMark &&
                        (third == kCsidosMark || third == kCsidosMarkAlt);
    return marked ? OS_CSIDOS3 : OS_UNKNOWN;
}

// Detection of the disk at an offset of a file already open.
Detection DetectOpenFile(ImageFile& file, std::int64_t offset) {
    Detection result;
    result.imageLength = file.Length();

    Block block{};
    if (file.ReadAt(offset, block) != block.size()) return result;
    result.bootFlag = le16(block, 0) == kNop && le16(block, 2) != kNotBootable;

    if (le16(block, kMicrodosMarkOffset) == kMicrodosMark)
        result.osType = ClassifyMicrodosFamily(block);
    else if (LooksLikeFatBootSector(block))
        result.osType = ClassifyFatDisk(file, offset, block);
    else if (IsHcdos(block))
        result.osType = OS_HCDOS;
    else if (IsRt11(block))
        result.osType = OS_RT11;
    else
        result.osType = ProbeCsidos3(file, offset);
    return result;
}

}  // namespace

Detection DetectFormat(const std::string& imagePath, std::int64_t offset, bool bytesInverted) {
    ImageFile file;
    if (!file.Open(imagePath, bytesInverted)) return {};
    return DetectOpenFile(file, offset);
}

Detection DetectImageFile(const std::string& imagePath) {
    return DetectImageFile(imagePath, AT_FDCWD, imagePath.c_str());
}

Detection DetectImageFile(const std::string& imagePath, int folderDescriptor, const char* nameInFolder) {
    ImageFile file;
    if (!file.OpenInFolder(folderDescriptor, nameInFolder, imagePath)) return {.hostError = file.HostError()};
    Detection result = DetectOpenFile(file, 0);
    if (result.osType == OS_READ_ERROR) result.hostError = file.HostError();
    if (result.osType == OS_UNKNOWN && ReadAltproDisk(file)) {
        result.osType = OS_ALTPRO_HDD;
        result.bootFlag = false;
    }
    // The listing of this image follows at once and reads the same blocks again.
    if (result.osType != OS_READ_ERROR) file.SetAside();
    return result;
}

}  // namespace volcat
