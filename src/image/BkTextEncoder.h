#pragma once
// A host text (UTF-8) made into a BK text, the inverse of BkTextDecoder: the BK
// character set (ASCII, the BK graphics, KOI-8 Cyrillic) with CR LF line ends,
// or on an RT-11 disk 7-bit KOI-7 whose Cyrillic lies between SO (016) and SI
// (017), ended by ^Z. What BkTextDecoder reads of the result is the host text,
// its line ends as "\n". A character the BK cannot show is refused, never
// replaced.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/BkTextDecoder.h"

namespace volcat {

struct EncodedBkText {
    std::vector<std::uint8_t> bytes;
    // Why the text cannot be put on the disk, naming the line and the first
    // character at fault; empty when it was encoded.
    std::string refusal;

    bool Refused() const { return !refusal.empty(); }
};

// hostText's bytes, UTF-8; LF, CR LF and a lone CR each end a line. A byte-order
// mark at the start is no character and is dropped.
EncodedBkText EncodeHostText(std::string_view hostText, BkTextEncoding encoding);

}  // namespace volcat
