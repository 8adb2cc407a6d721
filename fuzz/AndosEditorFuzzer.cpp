// Fuzz target: the ANDOS editor on any bytes. The first input byte chooses the
// edits and the length of the files added; the rest is the disk. Each edit must
// refuse or change the disk in place, never its length; when the reader found the
// disk sound before, it must find it sound after, with every file added reading
// back as it was given and every file left alone unchanged. Then a second editor
// renames and moves entries between directories, protects and unprotects files, as
// the selector's bits choose, and a change's verification must find exactly that
// done; a squeeze and a hidden mark must be refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "write/AndosEditor.h"
#include "write/ChangeVerification.h"
#include "write/DiskSnapshot.h"

namespace volcat::fuzz {
namespace {

constexpr FileDate kToday{2026, 12, 17};
constexpr std::size_t kLengthStep = 700;

std::vector<std::uint8_t> Data(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return data;
}

FileToAdd File(std::wstring name, std::size_t length, std::uint8_t seed) {
    FileToAdd file;
    file.name = std::move(name);
    file.data = Data(length, seed);
    return file;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

// Moves and marks on the disk as the first editor left it, when that is safe to change.
void MoveAndMark(std::vector<std::uint8_t>& disk, std::uint8_t selector) {
    const FuzzScratch& scratch = FuzzScratch::Get();
    std::string why;
    const auto base = TakeSnapshot(scratch.WriteFile("andos-base.dsk", disk.data(), disk.size()), why);
    if (!base || base->osType != OS_ANDOS || !base->usage.SafeToChange()) return;
    std::vector<std::wstring> paths;
    std::vector<std::wstring> directories = {L"/"};
    for (const auto& [path, entry] : base->entries) {
        if (path.find(L'\x01') != std::wstring::npos) continue;
        paths.push_back(path);
        if (entry.directory) directories.push_back(path);
    }
    const auto editor = CreateAndosEditor(disk, kToday);
    Check(editor->Squeeze().Refused());
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(disk.size());
    if (paths.empty()) return;
    const std::wstring& path = paths[selector % paths.size()];
    if (selector & 0x01) {
        Check(editor->SetMark(path, FileMark::kHidden, true).Refused());
        const bool on = (selector & 0x02) == 0;
        const EditResult marked = editor->SetMark(path, FileMark::kProtected, on);
        if (marked.Refused()) return;
        expected.marked.push_back({marked.path, ATTR_PROTECTED, on});
    }
    if (selector & 0x0C) {
        // Into a directory of the disk, under its own name or a new one.
        const std::wstring& into = directories[(selector >> 2) % directories.size()];
        const std::wstring name = (selector & 0x80) ? L"MOVED" : path.substr(path.rfind(L'/') + 1);
        const EditResult moved = editor->Move(path, into, name);
        if (moved.Refused()) return;
        expected.moved = moved.moved;
        for (auto& mark : expected.marked)
            if (mark.path == moved.moved.front().first) mark.path = moved.moved.front().second;
    }
    const auto after = TakeSnapshot(scratch.WriteFile("andos-after.dsk", disk.data(), disk.size()), why);
    Check(after && VerifyChange(*base, *after, expected).empty());
}

}  // namespace
}  // namespace volcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    using namespace volcat::fuzz;
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    std::vector<std::uint8_t> disk(data + 1, data + size);
    const FuzzScratch& scratch = FuzzScratch::Get();
    std::string why;
    const std::string before = scratch.WriteFile("andos.dsk", disk.data(), disk.size());
    const std::optional<DiskSnapshot> original = TakeSnapshot(before, why);
    const bool sound = original && original->osType == OS_ANDOS && original->usage.Sound();

    const auto editor = CreateAndosEditor(disk, kToday);
    std::map<std::wstring, std::vector<std::uint8_t>> added;
    std::map<std::wstring, bool> gone;
    const auto add = [&](const std::wstring& directory, const FileToAdd& file, bool overwrite) {
        const EditResult result = editor->AddFile(directory, file, overwrite);
        Check(disk.size() == size - 1);
        if (!result.Refused()) {
            Check(result.listedLength == file.data.size());
            added[result.path] = file.data;
        }
        return !result.Refused();
    };
    const std::size_t length = (selector & 0x0F) * kLengthStep;
    if (selector & 0x10) {
        const EditResult made = editor->MakeDirectory(L"/FZ");
        Check(disk.size() == size - 1);
        if (!made.Refused()) add(L"/FZ", File(L"A.BIN", length, 1), false);
    }
    add(L"/", File(L"B", length / 2, 2), false);
    if (selector & 0x20) add(L"/", File(L"B", length * 2, 3), true);
    if ((selector & 0x40) && original) {
        // The first entry the readers list, file or directory, is deleted.
        for (const auto& [path, entry] : original->entries) {
            if (added.contains(path) || path.find(L'\x01') != std::wstring::npos) continue;
            if (!editor->Delete(path).Refused()) gone[path] = true;
            break;
        }
    }
    if (selector & 0x80) add(L"/", File(L"C.TXT", 0, 4), false);
    Check(disk.size() == size - 1);
    if (!sound) {
        MoveAndMark(disk, selector);
        return 0;
    }

    const std::string after = scratch.WriteFile("andos-edited.dsk", disk.data(), disk.size());
    const std::optional<DiskSnapshot> edited = TakeSnapshot(after, why);
    Check(edited && edited->osType == OS_ANDOS && edited->usage.Sound());
    for (const auto& [path, bytes] : added) {
        const auto found = edited->entries.find(path);
        Check(found != edited->entries.end() && found->second.data == bytes);
    }
    for (const auto& [path, entry] : original->entries) {
        if (added.contains(path)) continue;
        const auto found = edited->entries.find(path);
        if (gone.contains(path)) {
            Check(found == edited->entries.end());
            continue;
        }
        Check(found != edited->entries.end() && found->second.data == entry.data && found->second.item == entry.item);
    }
    MoveAndMark(disk, selector);
    return 0;
}
