#pragma once
// The MicroDOS-family editors' fuzz target: the input is the start of a disk,
// padded with zero blocks to the size its word 0466 states (at most 1,700 blocks).
// On it, one editor adds a file to the root, makes a directory and puts an empty
// file in it, then deletes each of the first entries the readers list and adds a
// file over it, then renames each of them in place, moves it into that directory
// and sets and clears its marks (a change verified as a change verifies it), and
// squeezes the disk first and last. Each change must be refused, or leave a disk
// of the same format whose readers list the entry as the editor said, give back
// the added bytes and find the usage sound; a squeeze of a disk safe to change
// must pass the verification a real squeeze passes (every entry and its bytes as
// they were, the free blocks the same, no more free areas); anything else aborts.
// A refused change's bytes are thrown
// away, as the transaction throws them away.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "StatedDisk.h"
#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/MicrodosEntry.h"
#include "write/ChangeVerification.h"
#include "write/DiskSnapshot.h"
#include "write/EditorFactory.h"

namespace volcat::fuzz {

constexpr std::int64_t kMostBlocks = 1700;
// The listed entries each input deletes and overwrites.
constexpr std::size_t kEntriesChanged = 4;

inline std::optional<DiskSnapshot> SnapshotOf(const std::vector<std::uint8_t>& disk) {
    const std::string path = FuzzScratch::Get().WriteFile("disk.bkd", disk.data(), disk.size());
    std::string why;
    return TakeSnapshot(path, why);
}

// The change made: the disk reads back as it must, or the run ends.
// Blocks that no entry owned before may stay so, and no more. Its usage must be
// safe unless soundOnlyFromSound and the disk was not (the transaction refuses
// such a disk before its editor sees it).
inline void CheckChange(OsType format, const std::vector<std::uint8_t>& disk, const EditResult& result, const FileToAdd* added,
                 std::int64_t unownedBefore, bool demandSafe) {
    const auto snapshot = SnapshotOf(disk);
    if (!snapshot || snapshot->osType != format || (demandSafe && !snapshot->usage.SafeToChange()) ||
        snapshot->usage.unownedBlocks > unownedBefore)
        std::abort();
    const auto entry = snapshot->entries.find(result.path);
    if (!added) return;
    if (entry == snapshot->entries.end() || entry->second.data != added->data ||
        static_cast<std::uint32_t>(entry->second.item.length) != result.listedLength ||
        !result.listedLoadAddress || entry->second.item.loadAddress != *result.listedLoadAddress)
        std::abort();
}

// A squeeze made: the disk reads back as the same format, and one that was safe
// to change passes the verification of a squeeze.
inline void CheckSqueeze(OsType format, const std::optional<DiskSnapshot>& before, const std::vector<std::uint8_t>& disk) {
    const auto after = SnapshotOf(disk);
    if (!after || after->osType != format) std::abort();
    if (!before || before->osType != format || !before->usage.SafeToChange()) return;
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(disk.size());
    expected.squeezed = true;
    if (!VerifyChange(*before, *after, expected).empty()) std::abort();
}

inline FileToAdd File(std::wstring name, std::size_t size, std::uint8_t seed) {
    FileToAdd file;
    file.name = std::move(name);
    for (std::size_t i = 0; i < size; ++i) file.data.push_back(static_cast<std::uint8_t>(seed + i * 7));
    return file;
}

// One rename, move or mark: refused, or a disk that verifies as exactly that
// change (the verification of a change run on it), else the run ends.
inline void CheckedEdit(std::vector<std::uint8_t>& disk, const std::function<EditResult()>& edit,
                        const std::function<void(const EditResult&, ExpectedChange&)>& expect) {
    const std::vector<std::uint8_t> kept = disk;
    const auto before = SnapshotOf(disk);
    const EditResult result = edit();
    if (result.Refused()) {
        disk = kept;
        return;
    }
    const auto after = SnapshotOf(disk);
    if (!before || !after) std::abort();
    // A change runs only on a disk safe to change: elsewhere the bytes need only read back.
    if (!before->usage.SafeToChange()) return;
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(kept.size());
    expect(result, expected);
    if (!VerifyChange(*before, *after, expected).empty()) std::abort();
    if (!after->entries.contains(result.path)) std::abort();
}

// Renames each of the first entries the readers list in place and moves it into
// /N, and sets and clears both marks on it.
inline void RenameMoveAndMark(DiskEditor& editor, std::vector<std::uint8_t>& disk, const DiskSnapshot& original) {
    std::size_t changed = 0;
    for (const auto& listed : original.entries) {
        if (changed++ == kEntriesChanged) break;
        std::wstring path = listed.first;
        if (path.find(L'\x01') != std::wstring::npos) continue;
        const auto moved = [&](const EditResult& result, ExpectedChange& expected) {
            expected.moved = result.moved;
            if (result.moved.size() != 1 || result.moved[0].first != path || result.moved[0].second != result.path)
                std::abort();
            path = result.path;
        };
        const std::size_t slash = path.rfind(L'/');
        const std::wstring name = L"R" + std::to_wstring(changed);
        CheckedEdit(disk, [&] { return editor.Move(path, path.substr(0, slash), name); }, moved);
        CheckedEdit(disk, [&] { return editor.Move(path, L"/N", name); }, moved);
        for (const FileMark mark : {FileMark::kProtected, FileMark::kHidden})
            for (const bool on : {true, false})
                CheckedEdit(disk, [&] { return editor.SetMark(path, mark, on); },
                            [&](const EditResult& result, ExpectedChange& expected) {
                                if (result.path != path) std::abort();
                                expected.marked.push_back(
                                    {path, mark == FileMark::kProtected ? ATTR_PROTECTED : ATTR_HIDDEN, on});
                            });
    }
}

// A NORD disk's usage takes in its logical disks', which an editor of the
// outer catalogue never reads: soundOnlyFromSound asks soundness only of a
// change to a disk that was safe to change.
inline int FuzzMicrodosFamilyEditor(OsType format, const std::uint8_t* data, std::size_t size,
                                    bool soundOnlyFromSound = false) {
    std::vector<std::uint8_t> disk = StatedDisk(data, size, kMostBlocks, 0);
    const auto original = SnapshotOf(disk);

    auto editor = CreateEditor(format, disk, FileDate{2026, 12, 17});
    if (!editor) std::abort();
    const auto change = [&](const std::function<EditResult()>& edit, const FileToAdd* added) {
        const std::vector<std::uint8_t> kept = disk;
        const EditResult result = edit();
        if (result.Refused())
            disk = kept;
        else
            CheckChange(format, disk, result, added, original ? original->usage.unownedBlocks : 0,
                        !soundOnlyFromSound || (original && original->usage.SafeToChange()));
    };
    const auto squeeze = [&] {
        const std::vector<std::uint8_t> kept = disk;
        const auto before = SnapshotOf(disk);
        if (editor->Squeeze().Refused())
            disk = kept;
        else
            CheckSqueeze(format, before, disk);
    };
    squeeze();
    const FileToAdd file = File(L"NEW.BIN", 1500, 1);
    const FileToAdd empty = File(L"EMPTY", 0, 0);
    change([&] { return editor->AddFile(L"/", file, false); }, &file);
    change([&] { return editor->MakeDirectory(L"/N"); }, nullptr);
    change([&] { return editor->AddFile(L"/N", empty, false); }, &empty);

    if (!original) {
        squeeze();
        return 0;
    }
    std::size_t changed = 0;
    for (const auto& listed : original->entries) {
        const std::wstring& path = listed.first;
        if (changed++ == kEntriesChanged) break;
        // A second entry of one path is keyed past it; only the path itself is asked for.
        if (path.find(L'\x01') != std::wstring::npos) continue;
        change([&] { return editor->Delete(path); }, nullptr);
        const std::size_t slash = path.rfind(L'/');
        const FileToAdd over = File(path.substr(slash + 1), 700, static_cast<std::uint8_t>(changed));
        change([&] { return editor->AddFile(path.substr(0, slash), over, true); }, &over);
    }
    RenameMoveAndMark(*editor, disk, *original);
    squeeze();
    return 0;
}

}  // namespace volcat::fuzz
