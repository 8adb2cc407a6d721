/*
 * Turns UTF-8 host text into BK or KOI-7 bytes. EncodeHostText decodes one UTF-8 sequence at a
 * time, drops a leading byte-order mark and turns each line end into CR LF. Every other character
 * goes to Encoder. Encoder gets each code from BkCode and, for KOI-7, emits SO or SI only when the
 * shift state must change. The first bad byte or unencodable character stops the work with a
 * refusal naming its line. Finish closes a KOI-7 text with SI if needed and then ^Z.
 */
#include "image/BkTextEncoder.h"

#include <cstdio>

#include "image/BkCharset.h"
#include "output/HostText.h"

namespace volcat {

namespace {
using namespace bk_text;
// The KOI-8 letters that KOI-7 shifts; 0377 (Ъ) has no KOI-7 code, nor have the
// BK graphics. KOI-7 codes below 0100 mean the same in both shifts.
constexpr std::uint8_t kFirstLetter = kFirstShifted | kKoi8UpperHalf;
// 0176 | 0200 is 0376, the last letter KOI-7 can shift; the first is 0300.
constexpr std::uint8_t kLastShiftedLetter = kLastShifted | kKoi8UpperHalf;
constexpr std::uint8_t kSevenBits = 0177;
constexpr char32_t kByteOrderMark = 0xFEFF;

std::string CodePoint(char32_t character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

std::string NoCharacter(std::size_t line, char32_t character, const char* set) {
    std::string shown;
    // C0 controls, DEL and C1 controls are named rather than shown, since they have no visible
    // form.
    if (character >= 0x20 && !(character >= 0x7F && character < 0xA0)) {
        char utf8[kMostUtf8Bytes];
        shown = "\"" + std::string(utf8, EncodeUtf8Char(static_cast<wchar_t>(character), utf8)) + "\" ";
    } else {
        shown = "a control character ";
    }
    return "line " + std::to_string(line) + ": " + shown + "(" + CodePoint(character) + ") has no " + set +
           " character";
}

class Encoder {
public:
    explicit Encoder(BkTextEncoding encoding) : koi7_(encoding == BkTextEncoding::kKoi7) {}

    // Puts one character; answers false when the text's character set has none for it.
    bool Put(char32_t character) {
        if (character == L'\t') {
            Append(kTab);
            return true;
        }
        // Characters above 0xFFFF get no code; they are refused before the cast to wchar_t could
        // cut them.
        const std::optional<std::uint8_t> code = character <= 0xFFFF ? BkCode(static_cast<wchar_t>(character))
                                                                      : std::nullopt;
        if (!code) return false;
        if (!koi7_) {
            Append(*code);
            return true;
        }
        // Example: U+0430 has BK code 0301, so the encoder emits SO and then 0301 & 0177 = 0101.
        // Inside SO, the decoder turns 0101 back into 0101 | 0200 = 0301.
        if (*code >= kFirstLetter && *code <= kLastShiftedLetter) {
            Shift(true);
            Append(*code & kSevenBits);
            return true;
        }
        // In KOI-7 this refuses 0177, the BK graphics at 0240..0277 and 0377.
        if (*code > kLastShifted) return false;
        // Codes 0100..0176 read as Cyrillic while shifted out, so SI must come first. Codes below
        // 0100 mean the same in both shifts and leave the state alone. Example: "аB" becomes SO
        // 0101 SI 0102.
        if (*code >= kFirstShifted) Shift(false);
        Append(*code);
        return true;
    }
    // CR and LF lie below 0100, so a line end needs no shift change.
    void EndLine() {
        Append(kCarriageReturn);
        Append(kLineFeed);
    }
    std::vector<std::uint8_t> Finish() {
        if (koi7_) {
            Shift(false);
            Append(kEndOfFile);
        }
        return std::move(bytes_);
    }

private:
    void Append(std::uint8_t code) { bytes_.push_back(code); }
    // Runs of Cyrillic share one SO, because a shift is written only when the state changes.
    void Shift(bool out) {
        if (shiftedOut_ == out) return;
        Append(out ? kShiftOut : kShiftIn);
        shiftedOut_ = out;
    }

    bool koi7_;
    bool shiftedOut_ = false;
    std::vector<std::uint8_t> bytes_;
};
}  // namespace

EncodedBkText EncodeHostText(std::string_view hostText, BkTextEncoding encoding) {
    const char* set = encoding == BkTextEncoding::kKoi7 ? "KOI-7" : "BK";
    EncodedBkText result;
    Encoder encoder(encoding);
    std::size_t line = 1;
    bool first = true;
    for (std::string_view rest = hostText; !rest.empty();) {
        char32_t character = 0;
        // A length of 0 marks the bytes at the front as not UTF-8.
        const std::size_t length = Utf8SequenceLength(rest, character);
        if (length == 0) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(rest[0])));
            result.refusal = "line " + std::to_string(line) + ": byte " + byte + " is not UTF-8";
            return result;
        }
        rest.remove_prefix(length);
        // Only the very first character is dropped as a byte-order mark. A later U+FEFF goes to
        // Put, which refuses it.
        const bool byteOrderMark = first && character == kByteOrderMark;
        first = false;
        if (byteOrderMark) continue;
        if (character == L'\r' || character == L'\n') {
            // CR LF counts as one line end, so "\r\r\n" makes two lines.
            if (character == L'\r' && !rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
            encoder.EndLine();
            ++line;
            continue;
        }
        if (!encoder.Put(character)) {
            result.refusal = NoCharacter(line, character, set);
            return result;
        }
    }
    // refusal stays empty here, which is how Refused tells success.
    result.bytes = encoder.Finish();
    return result;
}

}  // namespace volcat
