#include "write/DiskEditor.h"

#include <algorithm>

#include "output/HostText.h"
#include "output/PrintfForms.h"
#include "write/AndosEditor.h"
#include "write/MkdosEditor.h"
#include "write/Rt11Editor.h"

namespace volcat {

std::unique_ptr<DiskEditor> CreateEditor(OsType type, std::vector<std::uint8_t>& disk, FileDate today) {
    switch (type) {
    case OS_RT11: return CreateRt11Editor(disk, today);
    case OS_ANDOS: return CreateAndosEditor(disk, today);
    case OS_MKDOS: return CreateMkdosEditor(disk, today);
    default: return nullptr;
    }
}

std::optional<std::vector<std::uint8_t>> MakeBlankDisk(OsType type, std::int64_t blocks, std::string& refusal) {
    switch (type) {
    case OS_RT11: return MakeBlankRt11Disk(blocks, refusal);
    case OS_ANDOS: return MakeBlankAndosDisk(blocks, refusal);
    case OS_MKDOS: return MakeBlankMkdosDisk(blocks, refusal);
    default: refusal = "VOLCAT makes blank disks of RT-11, ANDOS and MKDOS only"; return std::nullopt;
    }
}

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

std::vector<std::wstring> PathComponents(std::wstring_view path) {
    std::vector<std::wstring> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L'/', start), path.size());
        if (end > start) components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

}  // namespace volcat
