/*
 * Holds the text helpers the editors use for plans and refusals, and the base DiskEditor's
 * defaults: Move, SetMark and Squeeze refuse with a one-line reason, and Find reports no entry.
 */
#include "write/DiskEditor.h"

#include <algorithm>
#include <cstdio>

#include "output/HostText.h"
#include "output/PrintfForms.h"

namespace volcat {

std::string ShownName(std::wstring_view text) {
    std::wstring shown(text);
    for (wchar_t& c : shown)
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = L'?';
    return EncodeUtf8(shown);
}

std::string QuotedName(std::wstring_view text) { return "\"" + ShownName(text) + "\""; }

std::string OctalWord(std::uint16_t word) {
    std::string text;
    AppendOctal06(text, word);
    return text;
}

std::string ControlCharacterRefusal(std::wstring_view name) {
    for (const wchar_t c : name) {
        // Skips the same characters ShownName keeps, so every character it would replace is
        // refused here, and the first one found decides the message.
        if (c >= 0x20 && (c < 0x7F || c >= 0xA0)) continue;
        const char* what = c == L'\t' ? "a tab" : c == L'\n' ? "a line feed" : c == L'\r' ? "a carriage return"
                           : c == 0x1B ? "an escape" : c == 0x7F ? "a delete" : "a control character";
        char code[16];
        // A tab prints as "0x09", so the message shows its code as two hex digits.
        std::snprintf(code, sizeof code, c < 0x100 ? "0x%02X" : "U+%04X", static_cast<unsigned>(c));
        return "name " + QuotedName(name) + " does not fit: it holds " + what + " (" + code + ")";
    }
    return {};
}

std::string NoRoomFor(std::wstring_view name) { return "no room for " + QuotedName(name) + ": "; }

EditResult CannotOnFormat(std::string_view format, std::string_view what) {
    return EditResult::Refusal(std::string(format) + " cannot " + std::string(what));
}

EditResult DiskEditor::Move(std::wstring_view, std::wstring_view, std::wstring_view) {
    return EditResult::Refusal("renaming is not built for this format");
}

EditResult DiskEditor::SetMark(std::wstring_view, FileMark, bool) {
    return EditResult::Refusal("marks are not built for this format");
}

EditResult DiskEditor::Squeeze() { return EditResult::Refusal("squeezing is not built for this format"); }

// With no override, a format always reports that no entry was found.
std::optional<FoundEntry> DiskEditor::Find(std::wstring_view) { return std::nullopt; }

}  // namespace volcat
