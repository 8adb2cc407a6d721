#include "readers/Radix50.h"

namespace volcat {

std::wstring DecodeRadix50(std::span<const std::uint16_t> words) {
    constexpr unsigned kBase = 40;
    std::wstring text;
    text.reserve(words.size() * 3);
    for (const std::uint16_t value : words) {
        text += Radix50Alphabet[(value / (kBase * kBase)) % kBase];
        text += Radix50Alphabet[(value / kBase) % kBase];
        text += Radix50Alphabet[value % kBase];
    }
    return text;
}

}  // namespace volcat
