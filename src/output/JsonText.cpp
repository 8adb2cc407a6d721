/*
 * Builds JSON text in UTF-8. AppendJsonString writes a quoted string into space sized for the
 * worst case and trims it afterwards. Printable ASCII other than the quote and the backslash is
 * copied, other ASCII and C1 codes are escaped, and every other character goes out as UTF-8. The
 * keyed helpers put ,"key": before a text, number, count or flag.
 */
#include "output/JsonText.h"

#include <charconv>

#include "output/HostText.h"

namespace volcat {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

char* PutEscaped(std::uint32_t code, char* out) {
    *out++ = '\\';
    switch (code) {
    case '"': *out++ = '"'; return out;
    case '\\': *out++ = '\\'; return out;
    case '\b': *out++ = 'b'; return out;
    case '\f': *out++ = 'f'; return out;
    case '\n': *out++ = 'n'; return out;
    case '\r': *out++ = 'r'; return out;
    case '\t': *out++ = 't'; return out;
    default: break;
    }
    *out++ = 'u';
    *out++ = '0';
    *out++ = '0';
    *out++ = kHexDigits[code >> 4];
    *out++ = kHexDigits[code & 0xF];
    return out;
}

}  // namespace

// Names are mostly plain ASCII: one test lets such a character through.
void AppendJsonString(std::string& out, std::wstring_view text) {
    const std::size_t start = out.size();
    // Two quotes plus six bytes per character cover both escapes and four-byte UTF-8: three
    // characters reserve 20 bytes.
    out.resize(start + 2 + text.size() * kMostJsonBytesPerCharacter);
    char* put = out.data() + start;
    *put++ = '"';
    for (const wchar_t character : text) {
        const auto code = static_cast<std::uint32_t>(character);
        if (code >= 0x20 && code < 0x7F && code != '"' && code != '\\')
            *put++ = static_cast<char>(code);
        else if (code < 0x80 || IsControl(code))
            put = PutEscaped(code, put);
        else
            put = EncodeUtf8Char(character, put);
    }
    *put++ = '"';
    out.resize(static_cast<std::size_t>(put - out.data()));
}

namespace {
// Every key starts with a comma, so these helpers can only follow a member that is already in the
// object.
void AppendKey(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}
}  // namespace

void AppendJsonText(std::string& out, std::string_view key, std::wstring_view text) {
    AppendKey(out, key);
    AppendJsonString(out, text);
}

void AppendJsonNumber(std::string& out, std::string_view key, std::int64_t number) {
    AppendKey(out, key);
    // 24 bytes hold any int64 in decimal, which needs at most 19 digits and a sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void AppendJsonCount(std::string& out, std::string_view key, const std::optional<std::int64_t>& number) {
    if (number) {
        AppendJsonNumber(out, key, *number);
        return;
    }
    AppendKey(out, key);
    out += "null";
}

void AppendJsonBool(std::string& out, std::string_view key, bool flag) {
    AppendKey(out, key);
    out += flag ? "true" : "false";
}

}  // namespace volcat
