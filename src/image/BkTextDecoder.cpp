#include "image/BkTextDecoder.h"

#include "image/BkCharset.h"

namespace volcat {

using namespace bk_text;

void BkTextDecoder::Decode(ByteSpan bytes, std::wstring& out) {
    for (const std::uint8_t code : bytes) {
        if (ended_) return;
        DecodeByte(code, out);
    }
}

void BkTextDecoder::DecodeByte(std::uint8_t code, std::wstring& out) {
    const bool koi7 = encoding_ == BkTextEncoding::kKoi7;
    if (koi7) {
        if (code == kEndOfFile) {
            ended_ = true;
            return;
        }
        // RT-11 fills the rest of a text's last block with zeros.
        if (code == kNul) return;
    }
    if (heldCr_) {
        heldCr_ = false;
        EndLine(out);
        if (code == kLineFeed) return;
    }
    // A BK text may end its lines with a NUL: one inside the text ends a line.
    if (code == kNul) {
        ++heldNuls_;
        return;
    }
    for (; heldNuls_ > 0; --heldNuls_) EndLine(out);

    switch (code) {
    case kCarriageReturn: heldCr_ = true; return;
    case kLineFeed: EndLine(out); return;
    case kTab:
        out += L'\t';
        lineOpen_ = true;
        return;
    default: break;
    }
    if (koi7 && (code == kShiftOut || code == kShiftIn)) {
        shiftedOut_ = code == kShiftOut;
        return;
    }
    // Texts that BK programs keep on RT-11 disks (IC.HLP of InterCommander) hold
    // 8-bit KOI-8 Cyrillic as well: a code with the eighth bit is the BK's own.
    const bool cyrillic = koi7 && shiftedOut_ && code >= kFirstShifted && code <= kLastShifted;
    out += DecodeBkChar(cyrillic ? static_cast<std::uint8_t>(code | kKoi8UpperHalf) : code);
    lineOpen_ = true;
}

void BkTextDecoder::Finish(std::wstring& out) {
    if (heldCr_) EndLine(out);
    heldCr_ = false;
    // The first of the NULs at the end still ends the last line; the rest is padding.
    if (heldNuls_ > 0 && lineOpen_) EndLine(out);
    heldNuls_ = 0;
}

namespace {
bool TextByte(std::uint8_t code) {
    return (code >= 0x20 && code < 0x7F) || code >= 0xC0 || code == kTab || code == kLineFeed ||
           code == kCarriageReturn || code == kFormFeed || code == kShiftOut || code == kShiftIn || code == kEndOfFile;
}
}  // namespace

void BkTextTally::Count(ByteSpan bytes) {
    for (const std::uint8_t code : bytes) {
        if (code == kNul) {
            ++heldNuls_;
            continue;
        }
        countedBytes_ += heldNuls_ + 1;
        heldNuls_ = 0;
        if (TextByte(code)) ++textBytes_;
    }
}

void BkTextDecoder::EndLine(std::wstring& out) {
    out += L'\n';
    lineOpen_ = false;
}

}  // namespace volcat
