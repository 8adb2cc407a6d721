/*
 * Converts between text and RADIX-50 words using the alphabet that Radix50.h declares, treating
 * each word as three base-40 digits, most significant first.
 */
#include "readers/Radix50.h"

#include <algorithm>

namespace volcat {

namespace {
constexpr unsigned kBase = 40;
}  // namespace

std::wstring DecodeRadix50(std::span<const std::uint16_t> words) {
    std::wstring text(words.size() * 3, L' ');
    DecodeRadix50(words, text);
    return text;
}

std::wstring_view DecodeRadix50(std::span<const std::uint16_t> words, std::span<wchar_t> buffer) {
    // Decodes only as many words as the buffer holds whole: a 7-character buffer takes 2 words and
    // answers a view 6 long.
    const std::size_t count = std::min(words.size(), buffer.size() / 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t value = words[i];
        buffer[3 * i] = Radix50Alphabet[(value / (kBase * kBase)) % kBase];
        buffer[3 * i + 1] = Radix50Alphabet[(value / kBase) % kBase];
        buffer[3 * i + 2] = Radix50Alphabet[value % kBase];
    }
    return {buffer.data(), 3 * count};
}

bool EncodeRadix50(std::wstring_view text, std::span<std::uint16_t> words) {
    if (text.size() > 3 * words.size()) return false;
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return Radix50Alphabet.find(c) == std::wstring_view::npos; }))
        return false;
    for (std::size_t w = 0; w < words.size(); ++w) {
        unsigned value = 0;
        for (std::size_t at = 3 * w; at < 3 * w + 3; ++at)
            value = value * kBase + static_cast<unsigned>(at < text.size() ? Radix50Alphabet.find(text[at]) : 0);
        words[w] = static_cast<std::uint16_t>(value);
    }
    return true;
}

}  // namespace volcat
