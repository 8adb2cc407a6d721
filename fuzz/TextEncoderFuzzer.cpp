// Fuzz target: a host text made into a BK text for --add --koi. Byte 0 picks the
// character set (bit 0: KOI-7 as on RT-11 disks, else the BK's); the rest is the
// host file, any bytes. It must be refused with its line named, or give bytes
// that --show reads back as the host text, its line ends as LF (a byte-order mark
// at the start dropped): BK bytes hold no NUL; KOI-7 bytes are 7 bits, ended by ^Z.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/BkTextDecoder.h"
#include "image/BkTextEncoder.h"
#include "output/HostText.h"

namespace {

// The host text as characters, every line end as "\n"; false when it is not UTF-8.
bool HostCharacters(std::string_view bytes, std::wstring& text) {
    bool first = true;
    while (!bytes.empty()) {
        char32_t character = 0;
        const std::size_t length = volcat::Utf8SequenceLength(bytes, character);
        if (length == 0) return false;
        bytes.remove_prefix(length);
        if (first && character == 0xFEFF) {
            first = false;
            continue;
        }
        first = false;
        if (character == U'\r' && !bytes.empty() && bytes.front() == '\n') continue;
        text += character == U'\r' ? L'\n' : static_cast<wchar_t>(character);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    if (size < 1) return 0;
    const bool koi7 = (data[0] & 1) != 0;
    const std::string_view host(reinterpret_cast<const char*>(data + 1), size - 1);
    const EncodedBkText encoded = EncodeHostText(host, koi7 ? BkTextEncoding::kKoi7 : BkTextEncoding::kBk);
    if (encoded.Refused()) {
        if (!encoded.refusal.starts_with("line ") || !encoded.bytes.empty()) std::abort();
        return 0;
    }
    std::wstring want;
    if (!HostCharacters(host, want)) std::abort();
    for (const std::uint8_t code : encoded.bytes)
        if (code == 0 || (koi7 && code > 0177)) std::abort();
    if (koi7 && (encoded.bytes.empty() || encoded.bytes.back() != 032)) std::abort();
    BkTextDecoder decoder(koi7 ? BkTextEncoding::kKoi7 : BkTextEncoding::kBk);
    std::wstring shown;
    decoder.Decode(encoded.bytes, shown);
    decoder.Finish(shown);
    if (shown != want) std::abort();
    return 0;
}
