// Fuzz target: the input is a text file of a BK disk as --show reads it. Byte 0
// picks the character set (bit 0: KOI-7 as on RT-11 disks, else the BK's), byte 1
// where the file is cut in two; the rest is decoded whole and in those two
// pieces, which must give the same text, holding no NUL and no control code but
// tab and line feed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "image/BkTextDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    if (size < 2) return 0;
    const auto encoding = (data[0] & 1) != 0 ? BkTextEncoding::kKoi7 : BkTextEncoding::kBk;
    const ByteSpan file(data + 2, size - 2);
    const std::size_t cut = file.empty() ? 0 : data[1] % (file.size() + 1);

    BkTextDecoder whole(encoding);
    std::wstring wholeText;
    whole.Decode(file, wholeText);
    whole.Finish(wholeText);

    BkTextDecoder pieces(encoding);
    std::wstring piecesText;
    pieces.Decode(file.first(cut), piecesText);
    pieces.Decode(file.subspan(cut), piecesText);
    pieces.Finish(piecesText);

    if (wholeText != piecesText) std::abort();
    for (const wchar_t character : wholeText)
        if (character < 0x20 && character != L'\t' && character != L'\n') std::abort();
    return 0;
}
