#pragma once
// The RT-11 directory on disk: the home block words that say where it lies, the
// two-block segments with their five-word header, and the 14-byte entries.
// Offsets are octal as DEC's documentation writes them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/Radix50.h"

namespace volcat::rt11 {

// Home block (block 1): three words say where the directory lies.
inline constexpr std::int64_t kHomeBlock = 1;
inline constexpr std::size_t kFirstSegmentOffset = 0722;  // pack cluster size word; low byte: first segment
inline constexpr std::size_t kDirStartOffset = 0724;      // low byte: block of the first directory segment
inline constexpr std::size_t kVersionOffset = 0726;
inline constexpr std::uint16_t kVersionV05 = 0107123;  // "V05" in RADIX-50
// Volumes that do not say V05 keep their directory where RT-11 always put it.
inline constexpr std::uint16_t kDefaultFirstSegment = 1;
inline constexpr std::int64_t kDefaultDirStartBlock = 6;

// Directory segment: two blocks, a five-word header, then the entries.
inline constexpr std::int64_t kSegmentBlocks = 2;
inline constexpr std::size_t kSegmentHeaderSize = 10;
inline constexpr std::size_t kTotalSegmentsOffset = 0;
inline constexpr std::size_t kNextSegmentOffset = 02;
inline constexpr std::size_t kHighestSegmentOffset = 04;  // kept up to date in segment 1 only
inline constexpr std::size_t kExtraBytesOffset = 06;
inline constexpr std::size_t kDataStartOffset = 010;

// Directory entry: 14 bytes, followed by the segment's extra bytes.
inline constexpr std::size_t kEntrySize = 14;
inline constexpr std::size_t kStatusOffset = 0;
inline constexpr std::size_t kNameOffset = 02;  // two RADIX-50 words, six characters
inline constexpr std::size_t kTypeOffset = 06;  // one RADIX-50 word, three characters
inline constexpr std::size_t kBlocksOffset = 010;
inline constexpr std::size_t kJobByteOffset = 012;
inline constexpr std::size_t kChannelByteOffset = 013;
inline constexpr std::size_t kDateOffset = 014;

inline constexpr std::uint16_t kTentative = 0400;
inline constexpr std::uint16_t kEmptyArea = 01000;
inline constexpr std::uint16_t kPermanent = 02000;
inline constexpr std::uint16_t kEndOfSegment = 04000;
inline constexpr std::uint16_t kProtected = 0100000;

// Date word: year - 1972 in bits 0..4, day in bits 5..9, month in bits 10..13; the
// age in bits 14..15 adds 32 years a step.
inline constexpr int kEpoch = 1972;
inline constexpr int kYearsPerAge = 32;

struct DirectoryStart {
    std::uint16_t firstSegment;
    std::int64_t dirStartBlock;
};

inline DirectoryStart LocateDirectory(ByteSpan homeBlock) {
    if (le16(homeBlock, kVersionOffset) != kVersionV05) return {kDefaultFirstSegment, kDefaultDirStartBlock};
    return {byteAt(homeBlock, kFirstSegmentOffset), byteAt(homeBlock, kDirStartOffset)};
}

// The disk byte where segment number (from 1) starts.
inline std::int64_t SegmentByte(std::int64_t dirStartBlock, std::int64_t number) {
    return (dirStartBlock + kSegmentBlocks * (number - 1)) * kBlockSize;
}

// An entry's name of six characters and type of three, decoded on the stack and
// trimmed; the listing joins them with a "." when the type is not empty.
class EntryName {
public:
    explicit EntryName(ByteSpan entry) {
        const std::array<std::uint16_t, 3> words = {le16(entry, kNameOffset), le16(entry, kNameOffset + 2),
                                                    le16(entry, kTypeOffset)};
        const std::wstring_view text = DecodeRadix50(words, characters_);
        base_ = TrimmedView(text.substr(0, 6));
        type_ = TrimmedView(text.substr(6));
    }
    EntryName(const EntryName&) = delete;
    EntryName& operator=(const EntryName&) = delete;

    std::wstring_view base() const { return base_; }
    std::wstring_view type() const { return type_; }

private:
    std::array<wchar_t, 9> characters_;
    std::wstring_view base_;
    std::wstring_view type_;
};

}  // namespace volcat::rt11
