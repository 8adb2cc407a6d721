/*
 * JsonLineReader consumes its line from the front of a string_view and never skips whitespace, so
 * only compactly written lines parse. ReadJsonLines cuts the text at each LF and gives every line
 * to a fresh reader. JsonObject keeps fields in the order read. Its typed getters fail the
 * expectation on a missing or wrongly kinded key but still return a default, so the test goes on
 * to report further mismatches.
 */
#pragma once
// Reads the flat JSON objects of a JSON Lines file: string, number, boolean and
// null values and arrays of strings, keys in their order. A line that is not such an object fails the test.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace volcat::test {

struct JsonValue {
    enum class Kind { kString, kNumber, kBool, kNull, kStrings } kind = Kind::kString;
    std::wstring text;      // a string's characters
    std::vector<std::wstring> strings;  // an array of strings
    std::int64_t number = 0;
    bool flag = false;
};

struct JsonObject {
    std::vector<std::pair<std::string, JsonValue>> fields;

    // A linear search; when a key is duplicated, its first occurrence wins.
    const JsonValue* Find(std::string_view key) const {
        for (const auto& [name, value] : fields)
            if (name == key) return &value;
        return nullptr;
    }
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    // A missing key gives an empty string. A key of another kind gives that value's text, which
    // only string values fill, so it is empty too.
    std::wstring Text(std::string_view key) const {
        const JsonValue* value = Find(key);
        EXPECT_TRUE(value && value->kind == JsonValue::Kind::kString) << key;
        return value ? value->text : std::wstring();
    }
    std::int64_t Number(std::string_view key) const {
        const JsonValue* value = Find(key);
        EXPECT_TRUE(value && value->kind == JsonValue::Kind::kNumber) << key;
        return value ? value->number : 0;
    }
    bool Flag(std::string_view key) const {
        const JsonValue* value = Find(key);
        EXPECT_TRUE(value && value->kind == JsonValue::Kind::kBool) << key;
        return value && value->flag;
    }
    std::string Type() const { return Narrow(Text("type")); }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& field : fields) keys.push_back(field.first);
        return keys;
    }
    // Each character is cut to its low byte, so only ASCII text survives unchanged.
    static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
};

class JsonLineReader {
public:
    explicit JsonLineReader(std::string_view line) : in_(line) {}

    // Because Take never skips spaces, a line such as {"a": 1} fails at the space after the colon.
    std::optional<JsonObject> Object() {
        JsonObject object;
        if (!Take('{')) return std::nullopt;
        if (Take('}')) return End(object);
        do {
            std::wstring key;
            if (!String(key) || !Take(':')) return std::nullopt;
            JsonValue value;
            // The value's first bytes choose its kind, and anything left over must be an integer;
            // a string value keeps the default kind kString.
            if (Peek() == '"') {
                if (!String(value.text)) return std::nullopt;
            } else if (in_.starts_with("true") || in_.starts_with("false")) {
                value.kind = JsonValue::Kind::kBool;
                value.flag = in_.starts_with("true");
                in_.remove_prefix(value.flag ? 4 : 5);
            } else if (in_.starts_with("null")) {
                value.kind = JsonValue::Kind::kNull;
                in_.remove_prefix(4);
            } else if (Take('[')) {
                value.kind = JsonValue::Kind::kStrings;
                if (!Take(']')) {
                    do {
                        if (!String(value.strings.emplace_back())) return std::nullopt;
                    } while (Take(','));
                    if (!Take(']')) return std::nullopt;
                }
            } else if (!Number(value)) {
                return std::nullopt;
            }
            object.fields.emplace_back(JsonObject::Narrow(key), std::move(value));
        } while (Take(','));
        if (!Take('}')) return std::nullopt;
        return End(object);
    }

private:
    char Peek() const { return in_.empty() ? '\0' : in_.front(); }
    bool Take(char c) {
        if (Peek() != c) return false;
        in_.remove_prefix(1);
        return true;
    }
    std::optional<JsonObject> End(const JsonObject& object) {
        if (!in_.empty()) return std::nullopt;
        return object;
    }
    // Only integers are read. For 1.5 the digits stop at the dot, and the caller then fails
    // because a dot is neither a comma nor a brace; a lone minus sign also fails.
    bool Number(JsonValue& value) {
        value.kind = JsonValue::Kind::kNumber;
        bool negative = Take('-');
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
        // A leading zero may stand alone, as in 0, but may not begin a longer number such as 07.
        if (Peek() == '0' && in_.size() > 1 && std::isdigit(static_cast<unsigned char>(in_[1]))) return false;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            value.number = value.number * 10 + (Peek() - '0');
            in_.remove_prefix(1);
        }
        if (negative) value.number = -value.number;
        return true;
    }
    // Reads exactly four hex digits in either case, so 00e9 gives 233. Input is consumed only
    // after all four are valid.
    bool Hex4(std::uint32_t& code) {
        if (in_.size() < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = in_[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return false;
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        in_.remove_prefix(4);
        return true;
    }
    // UTF-8 is decoded strictly; raw control characters are refused, as RFC 8259 asks.
    bool String(std::wstring& out) {
        if (!Take('"')) return false;
        while (!in_.empty() && in_.front() != '"') {
            const auto byte = static_cast<unsigned char>(in_.front());
            if (byte < 0x20) return false;
            if (byte == '\\') {
                in_.remove_prefix(1);
                const char escape = Peek();
                // A backslash as the last byte leaves escape as NUL, which reaches the default
                // case and fails.
                in_.remove_prefix(in_.empty() ? 0 : 1);
                std::uint32_t code = 0;
                switch (escape) {
                case '"': out += L'"'; break;
                case '\\': out += L'\\'; break;
                case '/': out += L'/'; break;
                case 'b': out += L'\b'; break;
                case 'f': out += L'\f'; break;
                case 'n': out += L'\n'; break;
                case 'r': out += L'\r'; break;
                case 't': out += L'\t'; break;
                case 'u':
                    if (!Hex4(code)) return false;
                    out += static_cast<wchar_t>(code);
                    break;
                default: return false;
                }
                continue;
            }
            // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
            // continuation byte such as 0xA9 matches no pattern and gives 0, which is refused.
            const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
            if (length == 0 || in_.size() < static_cast<std::size_t>(length)) return false;
            // 0x7F >> length keeps the lead byte's payload bits. For C3 A9, 0xC3 & 0x1F is 3, and
            // then (3 << 6) | 0x29 is 0xE9.
            std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
            for (int i = 1; i < length; ++i) {
                const auto next = static_cast<unsigned char>(in_[i]);
                if ((next & 0xC0) != 0x80) return false;
                code = code << 6 | (next & 0x3F);
            }
            out += static_cast<wchar_t>(code);
            in_.remove_prefix(static_cast<std::size_t>(length));
        }
        return Take('"');
    }

    std::string_view in_;
};

// Every line of a JSON Lines text as an object; each line must end with LF.
inline std::vector<JsonObject> ReadJsonLines(const std::string& text) {
    std::vector<JsonObject> objects;
    std::size_t start = 0;
    while (start < text.size()) {
        // If the text has no final LF, the expectation fails and the last line is dropped; an
        // empty line fails as not an object.
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "the last line has no LF";
        if (end == std::string::npos) break;
        const std::string_view line(text.data() + start, end - start);
        std::optional<JsonObject> object = JsonLineReader(line).Object();
        EXPECT_TRUE(object.has_value()) << "not a flat JSON object: " << line;
        if (object) objects.push_back(std::move(*object));
        start = end + 1;
    }
    return objects;
}

}  // namespace volcat::test
