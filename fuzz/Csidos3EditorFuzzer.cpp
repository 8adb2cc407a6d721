// Fuzz target: the CSIDOS3 editor on any catalogue. The input is the start of a
// disk, padded with zero blocks to the size word 1 of block 2 states (at most
// 1,700 blocks). On it, one editor adds a file to the root, makes a directory and
// puts a file in it, adds a file of more than 127 blocks, then deletes each of the
// first entries the readers list and adds a file over it; then renames each of the
// next entries in its directory, tries to move it into the new directory, and
// protects and unprotects it. Each change must be refused, or leave a disk whose
// readers list the entry as the editor said (an added file's bytes given back, a
// renamed entry's kept under its new path, a mark as asked) and find the usage
// sound; anything else aborts. A refused change's bytes are thrown away, as the
// transaction throws them away.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/CFlpCsidos3.h"
#include "write/DiskSnapshot.h"
#include "write/EditorFactory.h"

namespace volcat::fuzz {
namespace {

constexpr std::int64_t kMostBlocks = 1700;
constexpr std::size_t kEntriesChanged = 4;

std::optional<DiskSnapshot> SnapshotOf(const std::vector<std::uint8_t>& disk) {
    const std::string path = FuzzScratch::Get().WriteFile("disk.dsk", disk.data(), disk.size());
    std::string why;
    return TakeSnapshot(path, why);
}

// What a change must leave besides a sound disk: a renamed entry's data under its
// new path, or its mark as asked.
struct Expected {
    const FileToAdd* added = nullptr;
    const std::vector<std::uint8_t>* renamedData = nullptr;
    std::optional<bool> protectedMark;
};

void CheckChange(const std::vector<std::uint8_t>& disk, const EditResult& result, const Expected& expected,
                 std::int64_t unownedBefore) {
    const auto snapshot = SnapshotOf(disk);
    if (!snapshot || snapshot->osType != OS_CSIDOS3 || !snapshot->usage.SafeToChange() ||
        snapshot->usage.unownedBlocks > unownedBefore)
        std::abort();
    if (expected.renamedData || expected.protectedMark) {
        const auto entry = snapshot->entries.find(result.path);
        if (entry == snapshot->entries.end()) std::abort();
        if (expected.renamedData && entry->second.data != *expected.renamedData) std::abort();
        if (expected.protectedMark && ((entry->second.item.attributes & ATTR_PROTECTED) != 0) != *expected.protectedMark)
            std::abort();
        if (expected.renamedData && (result.moved.size() != 1 || result.moved.front().second != result.path))
            std::abort();
    }
    const FileToAdd* added = expected.added;
    if (!added) return;
    const auto entry = snapshot->entries.find(result.path);
    // A length kept in blocks reads back padded with zeros to whole blocks.
    std::vector<std::uint8_t> want = added->data;
    if (want.size() > result.listedLength) std::abort();
    want.resize(result.listedLength, 0);
    if (entry == snapshot->entries.end() || entry->second.data != want ||
        static_cast<std::uint32_t>(entry->second.item.length) != result.listedLength ||
        !result.listedLoadAddress || entry->second.item.loadAddress != *result.listedLoadAddress)
        std::abort();
}

FileToAdd File(std::wstring name, std::size_t size, std::uint8_t seed) {
    FileToAdd file;
    file.name = std::move(name);
    for (std::size_t i = 0; i < size; ++i) file.data.push_back(static_cast<std::uint8_t>(seed + i * 7));
    return file;
}

}  // namespace
}  // namespace volcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    using namespace volcat::fuzz;
    std::vector<std::uint8_t> disk(data, data + size);
    const std::int64_t stated =
        std::min<std::int64_t>(le16(disk, kCsidos3CatalogueStart + kCsidos3DiskSizeOffset), kMostBlocks) * kBlockSize;
    if (static_cast<std::int64_t>(disk.size()) < stated) disk.resize(static_cast<std::size_t>(stated));
    const auto original = SnapshotOf(disk);

    auto editor = CreateEditor(OS_CSIDOS3, disk, FileDate{2026, 12, 17});
    if (!editor) std::abort();
    const auto check = [&](const std::function<EditResult()>& edit, const Expected& expected) {
        const std::vector<std::uint8_t> kept = disk;
        const EditResult result = edit();
        if (result.Refused())
            disk = kept;
        else
            CheckChange(disk, result, expected, original ? original->usage.unownedBlocks : 0);
        return result;
    };
    const auto change = [&](const std::function<EditResult()>& edit, const FileToAdd* added) {
        check(edit, Expected{added, nullptr, std::nullopt});
    };
    const FileToAdd file = File(L"new.bin", 1500, 1);
    const FileToAdd small = File(L"in", 3, 2);
    const FileToAdd large = File(L"large.bin", 65100, 3);
    change([&] { return editor->AddFile(L"/", file, false); }, &file);
    change([&] { return editor->MakeDirectory(L"/N"); }, nullptr);
    change([&] { return editor->AddFile(L"/N", small, false); }, &small);
    change([&] { return editor->AddFile(L"/", large, false); }, &large);

    if (!original) return 0;
    std::size_t changed = 0;
    for (const auto& listed : original->entries) {
        const std::wstring& path = listed.first;
        if (changed++ == kEntriesChanged) break;
        if (path.find(L'\x01') != std::wstring::npos) continue;
        change([&] { return editor->Delete(path); }, nullptr);
        const std::size_t slash = path.rfind(L'/');
        const FileToAdd over = File(path.substr(slash + 1), 700, static_cast<std::uint8_t>(changed));
        change([&] { return editor->AddFile(path.substr(0, slash), over, true); }, &over);
    }
    // The next entries, as the editor now finds them: renamed, moved, marked.
    std::size_t renamed = 0;
    for (auto listed = original->entries.begin(); listed != original->entries.end(); ++listed) {
        if (renamed++ == 2 * kEntriesChanged) break;
        if (renamed <= kEntriesChanged) continue;
        const std::wstring& path = listed->first;
        if (path.find(L'\x01') != std::wstring::npos || !editor->Find(path)) continue;
        const std::size_t slash = path.rfind(L'/');
        const std::wstring directory = slash == 0 ? L"/" : path.substr(0, slash);
        const auto now = SnapshotOf(disk);
        if (!now || !now->entries.contains(path)) std::abort();
        const std::vector<std::uint8_t> data = now->entries.at(path).data;
        const std::wstring name = L"r" + std::to_wstring(renamed) + (listed->second.directory ? L"" : L".x");
        const EditResult result =
            check([&] { return editor->Move(path, directory, name); }, Expected{nullptr, &data, std::nullopt});
        const std::wstring at = result.Refused() ? path : result.path;
        check([&] { return editor->Move(at, L"/N", name); }, Expected{nullptr, &data, std::nullopt});
        for (const bool on : {true, false})
            check([&] { return editor->SetMark(at, FileMark::kProtected, on); }, Expected{nullptr, nullptr, on});
    }
    return 0;
}
