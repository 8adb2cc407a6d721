#pragma once
// A text file of a BK disk as the host reads text: the BK character set, or on an
// RT-11 disk KOI-7, whose SO (016) shifts 0100..0176 to Cyrillic until SI (017),
// ending at ^Z (codes past 0177 are still the BK's own). LF, CR LF and a lone CR all end a line as "\n"; a tab stays a tab; every
// other code is what the BK shows for it. A file is read in pieces through a
// fixed buffer, so the decoder holds back what a piece leaves open.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/ByteOrder.h"

namespace volcat {

// The codes a BK or KOI-7 text uses beside its characters.
namespace bk_text {
inline constexpr std::uint8_t kNul = 0;
inline constexpr std::uint8_t kTab = 011;
inline constexpr std::uint8_t kLineFeed = 012;
inline constexpr std::uint8_t kFormFeed = 014;
inline constexpr std::uint8_t kCarriageReturn = 015;
inline constexpr std::uint8_t kShiftOut = 016;
inline constexpr std::uint8_t kShiftIn = 017;
inline constexpr std::uint8_t kEndOfFile = 032;  // ^Z
// Inside SO, KOI-7 codes 0100..0176 are the KOI-8 letters 0300..0376.
inline constexpr std::uint8_t kFirstShifted = 0100;
inline constexpr std::uint8_t kLastShifted = 0176;
inline constexpr std::uint8_t kKoi8UpperHalf = 0200;
}  // namespace bk_text

enum class BkTextEncoding : std::uint8_t {
    kBk,    // 8 bits: ASCII, the BK graphics, KOI-8 Cyrillic
    kKoi7,  // RT-11: 7 bits with SO/SI, ended by ^Z; the BK's codes above
};

class BkTextDecoder {
public:
    explicit BkTextDecoder(BkTextEncoding encoding) : encoding_(encoding) {}

    // Appends the text of the file's next bytes to out.
    void Decode(ByteSpan bytes, std::wstring& out);
    // The file has ended: appends what was held back.
    void Finish(std::wstring& out);

private:
    void DecodeByte(std::uint8_t code, std::wstring& out);
    void EndLine(std::wstring& out);

    BkTextEncoding encoding_;
    // NULs not yet known to lie inside the text: at its end they are padding.
    std::size_t heldNuls_ = 0;
    // A CR whose LF may come in the next piece.
    bool heldCr_ = false;
    bool shiftedOut_ = false;
    // ^Z was read: the rest of an RT-11 file is not text.
    bool ended_ = false;
    // Characters were written since the last line end.
    bool lineOpen_ = false;
};

// Whether a file is a text, as --show judges it: the codes texts use (printable
// ASCII, the KOI-8 letters, tab, line ends, form feed, the KOI-7 shifts, ^Z)
// against the others. A NUL inside a file counts as no text (programs hold many;
// a text ends a line with one now and then); the NULs at its end are padding and
// are not counted.
class BkTextTally {
public:
    void Count(ByteSpan bytes);
    // Fewer text codes than others: a program or data.
    bool MostlyNotText() const { return textBytes_ * 2 < countedBytes_; }

private:
    std::uint64_t textBytes_ = 0;
    std::uint64_t countedBytes_ = 0;
    std::uint64_t heldNuls_ = 0;
};

}  // namespace volcat
