#include "output/HostText.h"

namespace volcat {

namespace {
constexpr wchar_t kReplacement = L'\uFFFD';
constexpr wchar_t kEscapedByteBase = 0xDC00;

// Length of the valid UTF-8 sequence at the start of bytes, or 0.
std::size_t SequenceLength(std::string_view bytes, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < minimum || code > 0x10FFFF || surrogate) return 0;
    return length;
}
}  // namespace

std::wstring DecodeUtf8(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t code = 0;
        const std::size_t length = SequenceLength(bytes, code);
        text.push_back(length ? static_cast<wchar_t>(code)
                              : static_cast<wchar_t>(kEscapedByteBase + static_cast<unsigned char>(bytes[0])));
        bytes.remove_prefix(length ? length : 1);
    }
    return text;
}

bool IsEscapedHostByte(wchar_t character) { return character >= kEscapedByteBase + 0x80 && character <= kEscapedByteBase + 0xFF; }

std::string EncodeUtf8(std::wstring_view text) {
    std::string bytes(text.size() * kMostUtf8Bytes, '\0');
    char* end = bytes.data();
    for (const wchar_t character : text) end = EncodeUtf8Char(character, end);
    bytes.resize(static_cast<std::size_t>(end - bytes.data()));
    return bytes;
}

char* EncodeUtf8Char(wchar_t character, char* out) {
    if (IsEscapedHostByte(character)) {
        *out++ = static_cast<char>(character - kEscapedByteBase);
        return out;
    }
    auto code = static_cast<char32_t>(character);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacement;
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace volcat
