/*
 * Decodes host name bytes into wide text and encodes wide text as UTF-8. Each name is first tried
 * as UTF-8; at the first bad sequence the whole name is decoded again byte by byte as code page
 * 1251, so no name mixes the two. A path is split at "/" and each part is decoded on its own, with
 * control characters then replaced unless they are to be kept. EncodeUtf8 sizes its buffer for the
 * worst case and trims it afterwards.
 */
#include "output/HostText.h"

#include <algorithm>

#include "output/Cp1251.h"

namespace volcat {

namespace {
constexpr wchar_t kReplacement = L'\uFFFD';

}  // namespace

std::size_t Utf8SequenceLength(std::string_view bytes, char32_t& code) {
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
    // Overlong forms (C0 80 gives 0, below the minimum 0x80), codes past U+10FFFF and surrogate
    // halves are refused.
    if (code < minimum || code > 0x10FFFF || surrogate) return 0;
    return length;
}

namespace {
// C0 controls, DEL and C1 controls.
bool IsControl(wchar_t character) {
    return (character >= 0 && character < 0x20) || (character >= 0x7F && character <= 0x9F);
}

// The characters of bytes that are UTF-8 throughout, appended to text; false,
// with text as it was, at the first sequence that is not.
bool AppendUtf8(std::wstring& text, std::string_view bytes) {
    const std::size_t start = text.size();
    for (std::string_view rest = bytes; !rest.empty();) {
        char32_t code = 0;
        const std::size_t length = Utf8SequenceLength(rest, code);
        if (length == 0) {
            // Removing what this name added leaves text as it was, so the caller can decode the
            // same bytes another way.
            text.resize(start);
            return false;
        }
        text.push_back(static_cast<wchar_t>(code));
        rest.remove_prefix(length);
    }
    return true;
}

void AppendHostName(std::wstring& text, std::string_view name, bool keepControls = false) {
    const std::size_t start = text.size();
    if (!AppendUtf8(text, name))
        for (const char byte : name) text.push_back(FromCp1251(static_cast<std::uint8_t>(byte)));
    // Only the characters from start onward are checked; C1 codes come only from UTF-8, for
    // example C2 85 decodes to U+0085 and becomes "?".
    if (!keepControls) std::replace_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), IsControl, L'?');
}
}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::wstring ignored;
    return AppendUtf8(ignored, bytes);
}

std::wstring DecodeHostName(std::string_view name) {
    std::wstring text;
    text.reserve(name.size());
    AppendHostName(text, name);
    return text;
}

namespace {
std::wstring DecodePath(std::string_view path, bool keepControls) {
    std::wstring text;
    text.reserve(path.size());
    while (true) {
        // With no "/" left, substr(0, npos) takes the rest and the loop ends; an empty path gives
        // one empty part and empty text.
        const std::size_t separator = path.find('/');
        AppendHostName(text, path.substr(0, separator), keepControls);
        if (separator == std::string_view::npos) return text;
        text.push_back(L'/');
        path.remove_prefix(separator + 1);
    }
}
}  // namespace

std::wstring DecodeHostPath(std::string_view path) { return DecodePath(path, false); }

std::wstring DecodeHostPathAsGiven(std::string_view path) { return DecodePath(path, true); }

std::string ShownOnConsole(std::string_view path) { return EncodeUtf8(DecodeHostPath(path)); }

std::string EncodeUtf8(std::wstring_view text) {
    // Four bytes are reserved per character and then cut to what was written: L"aé" reserves 8
    // bytes and keeps 3.
    std::string bytes(text.size() * kMostUtf8Bytes, '\0');
    char* end = bytes.data();
    for (const wchar_t character : text) end = EncodeUtf8Char(character, end);
    bytes.resize(static_cast<std::size_t>(end - bytes.data()));
    return bytes;
}

char* EncodeUtf8Char(wchar_t character, char* out) {
    auto code = static_cast<char32_t>(character);
    // A negative wchar_t, cast to char32_t, also lands past U+10FFFF and becomes U+FFFD.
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

std::wstring ShownFolderWithSeparator(std::wstring_view shownFolder) {
    std::wstring shown(shownFolder);
    // An empty folder becomes "/".
    if (!shown.ends_with(L'/')) shown += L'/';
    return shown;
}

}  // namespace volcat
