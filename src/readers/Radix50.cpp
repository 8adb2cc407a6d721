#include "readers/Radix50.h"

#include <algorithm>

namespace volcat {

std::wstring DecodeRadix50(std::span<const std::uint16_t> words) {
    std::wstring text(words.size() * 3, L' ');
    DecodeRadix50(words, text);
    return text;
}

std::wstring_view DecodeRadix50(std::span<const std::uint16_t> words, std::span<wchar_t> buffer) {
    constexpr unsigned kBase = 40;
    const std::size_t count = std::min(words.size(), buffer.size() / 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t value = words[i];
        buffer[3 * i] = Radix50Alphabet[(value / (kBase * kBase)) % kBase];
        buffer[3 * i + 1] = Radix50Alphabet[(value / kBase) % kBase];
        buffer[3 * i + 2] = Radix50Alphabet[value % kBase];
    }
    return {buffer.data(), 3 * count};
}

}  // namespace volcat
