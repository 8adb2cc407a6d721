/*
 * Decides from a name's ending whether a file is catalogued as an archive or as one compressed
 * image, and turns a member's stored name into UTF-8 text and into path components that stay
 * inside its archive's folder. Endings are matched against the lower-cased tail of the name
 * through EndsWith and EndingLength. IsCompressedImageName cuts the compression suffix with
 * CompressedImageMemberName and leaves the verdict on what remains to the image listing's
 * extension test.
 */
#include "archive/ArchiveNames.h"

#include <algorithm>
#include <array>

#include "listing/ImageNames.h"
#include "output/HostText.h"

namespace volcat {

namespace {
// Only whether some ending matches is used here, so their order does not matter; "x.tar.gz"
// matches ".tar.gz" here whatever the compressed-image test says.
constexpr std::array<std::string_view, 9> kArchiveEndings = {".zip",    ".7z",     ".rar",    ".tar",    ".tar.gz",
                                                             ".tgz",    ".tar.bz2", ".tar.xz", ".tar.zst"};

// Compressors that libarchive decodes itself.
constexpr std::array<std::string_view, 4> kCompressionSuffixes = {".gz", ".bz2", ".xz", ".zst"};

// Characters 0x80 to 0xFF of code page 866.
constexpr std::array<char16_t, 128> kCp866 = {
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417',
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F',
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427',
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F',
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437',
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447',
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F',
    u'\u0401', u'\u0451', u'\u0404', u'\u0454', u'\u0407', u'\u0457', u'\u040E', u'\u045E',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u2116', u'\u00A4', u'\u25A0', u'\u00A0',
};

// Only A to Z are lowered, so bytes of multibyte UTF-8 characters never turn into ASCII and match.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The ending is written lower-case and compared with the lower-cased last bytes of name. For
// example, "DISK.ZIP" against ".zip" compares ".ZIP", lowered to ".zip", and matches. A name
// shorter than the ending never matches.
bool EndsWith(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char wanted, char actual) { return wanted == LowerAscii(actual); });
}

// Gives the size of the first ending that name ends with, or 0 when none does; callers take 0 as
// no match and the size as how much to cut off.
template <std::size_t kCount>
std::size_t EndingLength(std::string_view name, const std::array<std::string_view, kCount>& endings) {
    const auto found = std::find_if(endings.begin(), endings.end(),
                                    [&](std::string_view ending) { return EndsWith(name, ending); });
    return found == endings.end() ? 0 : found->size();
}
}  // namespace

bool IsArchiveName(std::string_view name) {
    return EndingLength(name, kArchiveEndings) != 0 || IsCompressedImageName(name);
}

bool IsCompressedImageName(std::string_view name) {
    const std::size_t suffix = EndingLength(name, kCompressionSuffixes);
    // For example, "GAME.DSK.xz" has a suffix of 3, leaving "GAME.DSK", whose extension decides; a
    // name with no compression suffix is never a compressed image.
    return suffix != 0 && IsImageExtension(LowerCaseExtension(CompressedImageMemberName(name)));
}

std::string CompressedImageMemberName(std::string_view name) {
    // With no compression suffix EndingLength gives 0 and the whole name comes back.
    return std::string(name.substr(0, name.size() - EndingLength(name, kCompressionSuffixes)));
}

std::string ZipNameAsUtf8(std::string_view name) {
    if (IsValidUtf8(name)) return std::string(name);
    std::string text;
    // Each table entry lies below U+10000 and so takes at most three UTF-8 bytes, and ASCII takes
    // one, so the text never grows past this.
    text.reserve(name.size() * 3);
    char character[kMostUtf8Bytes];
    for (const char byte : name) {
        const auto code = static_cast<unsigned char>(byte);
        // A byte below 0x80 is its own code point; a byte b from 0x80 up takes kCp866[b - 0x80],
        // an index from 0 to 127.
        const char* end = EncodeUtf8Char(code < 0x80 ? code : kCp866[code - 0x80], character);
        text.append(character, static_cast<std::size_t>(end - character));
    }
    return text;
}

// For example, "/../A//./B.DSK" yields "A" and "B.DSK": the empty, "..", empty and "." components
// are dropped.
std::vector<std::string> SafeMemberPath(std::string_view name) {
    std::vector<std::string> components;
    while (!name.empty()) {
        const auto slash = name.find('/');
        const std::string_view component = name.substr(0, slash);
        // ".." is dropped, not resolved: "A/../B" gives "A" and "B", never a climb to the parent.
        if (!component.empty() && component != "." && component != "..") components.emplace_back(component);
        // A trailing "/" leaves name empty and ends the loop without adding an empty component.
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return components;
}

}  // namespace volcat
