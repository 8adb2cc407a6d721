#pragma once
// Builds disk images byte by byte for the tests: bytes at offsets, little-endian
// words, BK-coded names and RADIX-50 words. The image grows to hold what is written.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "image/BkCharset.h"

namespace volcat::test {

class DiskBuilder {
public:
    explicit DiskBuilder(std::size_t size = 0) : bytes_(size, 0) {}

    DiskBuilder& byte(std::size_t offset, std::uint8_t value) {
        grow(offset + 1);
        bytes_[offset] = value;
        return *this;
    }
    DiskBuilder& word(std::size_t offset, std::uint16_t value) {
        byte(offset, static_cast<std::uint8_t>(value & 0xFF));
        return byte(offset + 1, static_cast<std::uint8_t>(value >> 8));
    }
    DiskBuilder& dword(std::size_t offset, std::uint32_t value) {
        word(offset, static_cast<std::uint16_t>(value & 0xFFFF));
        return word(offset + 2, static_cast<std::uint16_t>(value >> 16));
    }
    // Raw bytes, e.g. ASCII signatures.
    DiskBuilder& text(std::size_t offset, std::string_view raw) {
        for (std::size_t i = 0; i < raw.size(); ++i) byte(offset + i, static_cast<std::uint8_t>(raw[i]));
        return *this;
    }
    // A fixed-width field in BK codes, padded with spaces.
    DiskBuilder& bk(std::size_t offset, std::wstring_view name, std::size_t width) {
        grow(offset + width);
        EncodeBkText(name, width, std::span<std::uint8_t>(bytes_.data() + offset, width));
        return *this;
    }
    // RADIX-50 words for text, three characters per word, padded with spaces.
    DiskBuilder& radix50(std::size_t offset, std::string_view text, std::size_t words) {
        static constexpr std::string_view kAlphabet = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$. 0123456789";
        for (std::size_t w = 0; w < words; ++w) {
            std::uint16_t value = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t at = w * 3 + c;
                const std::size_t code = at < text.size() ? kAlphabet.find(text[at]) : 0;
                value = static_cast<std::uint16_t>(value * 40 + (code == std::string_view::npos ? 0 : code));
            }
            word(offset + w * 2, value);
        }
        return *this;
    }
    DiskBuilder& fill(std::size_t offset, std::size_t count, std::uint8_t value) {
        grow(offset + count);
        std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, value);
        return *this;
    }
    // Places another disk's bytes at an offset (a logical disk).
    DiskBuilder& embed(std::size_t offset, const DiskBuilder& other) {
        grow(offset + other.size());
        std::copy(other.bytes_.begin(), other.bytes_.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
    DiskBuilder& resize(std::size_t size) {
        bytes_.resize(size, 0);
        return *this;
    }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    const DiskBuilder& writeTo(const std::filesystem::path& path) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
        return *this;
    }

private:
    void grow(std::size_t size) {
        if (bytes_.size() < size) bytes_.resize(size, 0);
    }
    std::vector<std::uint8_t> bytes_;
};

}  // namespace volcat::test
