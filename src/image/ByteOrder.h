#pragma once
// Bounds-checked access to on-disk values. BK and PDP-11 words are little-endian.
// A read outside the span yields zero bytes rather than undefined behaviour.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace volcat {

using ByteSpan = std::span<const std::uint8_t>;

inline std::uint8_t byteAt(ByteSpan bytes, std::size_t offset) {
    return offset < bytes.size() ? bytes[offset] : 0;
}

inline std::uint16_t le16(ByteSpan bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(byteAt(bytes, offset) | (byteAt(bytes, offset + 1) << 8));
}

inline std::uint32_t le32(ByteSpan bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(le16(bytes, offset)) |
           (static_cast<std::uint32_t>(le16(bytes, offset + 2)) << 16);
}

// The bytes [offset, offset + length), cut short where the span ends.
inline ByteSpan field(ByteSpan bytes, std::size_t offset, std::size_t length) {
    if (offset >= bytes.size()) return {};
    return bytes.subspan(offset, length < bytes.size() - offset ? length : bytes.size() - offset);
}

}  // namespace volcat

namespace volcat {

using MutableByteSpan = std::span<std::uint8_t>;

// Writing on-disk values: a write that would reach past the span writes nothing
// and answers false.
inline bool putByte(MutableByteSpan bytes, std::size_t offset, std::uint8_t value) {
    if (offset >= bytes.size()) return false;
    bytes[offset] = value;
    return true;
}

inline bool putLe16(MutableByteSpan bytes, std::size_t offset, std::uint16_t value) {
    if (offset >= bytes.size() || bytes.size() - offset < 2) return false;
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return true;
}

inline bool putLe32(MutableByteSpan bytes, std::size_t offset, std::uint32_t value) {
    if (offset >= bytes.size() || bytes.size() - offset < 4) return false;
    return putLe16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF)) &&
           putLe16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// The length bytes at offset become data, cut to length, and zeros after it.
inline bool putField(MutableByteSpan bytes, std::size_t offset, std::size_t length, ByteSpan data) {
    if (offset > bytes.size() || bytes.size() - offset < length) return false;
    const std::size_t copied = std::min(data.size(), length);
    const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    std::fill(std::copy_n(data.begin(), copied, start), start + static_cast<std::ptrdiff_t>(length), std::uint8_t{0});
    return true;
}

// An ASCII text field, as long as text.
inline bool putText(MutableByteSpan bytes, std::size_t offset, std::string_view text) {
    return putField(bytes, offset, text.size(), ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace volcat
