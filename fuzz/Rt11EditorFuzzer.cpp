// Fuzz target: the RT-11 editor on any bytes. The first eight input bytes are a
// program of up to four edits (a code byte and an argument byte each); the rest is
// the disk image. The editor must refuse or change the disk; when every edit was
// made on a disk the readers find sound, the changed disk, read back through the
// readers, must hold every added file's bytes, none of the deleted ones, every
// other file as it was, and still be sound. A refused edit ends the program: the
// caller throws such bytes away. Then a second editor renames, protects,
// unprotects and squeezes on what the program left (or on the disk as it was),
// the argument bytes choosing, and a change's verification must find exactly that
// done.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "image/CatalogItem.h"
#include "listing/OsType.h"
#include "write/ChangeVerification.h"
#include "write/DiskSnapshot.h"
#include "write/Rt11Editor.h"

namespace volcat::fuzz {
namespace {

constexpr std::size_t kEdits = 4;
constexpr std::size_t kProgramBytes = 2 * kEdits;
constexpr FileDate kToday{2026, 12, 17};
// Up to 255 * 61 bytes: files of 0 to 31 blocks, ragged ends included.
constexpr std::size_t kBytesPerStep = 61;

std::optional<DiskSnapshot> Snapshot(const std::vector<std::uint8_t>& disk, const char* name) {
    std::string why;
    return TakeSnapshot(FuzzScratch::Get().WriteFile(name, disk.data(), disk.size()), why);
}

void Check(bool holds) {
    if (!holds) std::abort();
}

// What an edit left a path: the added file's item and bytes, or nothing once deleted.
struct Expected {
    bool deleted = false;
    bool protect = false;
    std::vector<std::uint8_t> data;
};

// Renames, marks and squeezes, one per argument byte (its low two bits: none, a
// rename, a mark, a squeeze), on a disk that is safe to change; what a change's
// verification makes of the result must be nothing.
void MoveMarkAndSqueeze(std::vector<std::uint8_t>& disk, const std::uint8_t* program) {
    const auto base = Snapshot(disk, "base.img");
    if (!base || base->osType != OS_RT11 || !base->usage.SafeToChange()) return;
    std::vector<std::wstring> paths;
    for (const auto& [path, entry] : base->entries) paths.push_back(path);
    auto editor = CreateRt11Editor(disk, kToday);
    ExpectedChange expected;
    expected.imageLength = static_cast<std::int64_t>(disk.size());
    const auto pick = [&](std::uint8_t choice) {
        return paths.empty() || (choice & 1) ? L"/R" + std::to_wstring(choice % 4) + L".BIN" : paths[choice % paths.size()];
    };
    for (std::size_t edit = 0; edit < kEdits; ++edit) {
        const std::uint8_t code = program[2 * edit];
        const std::uint8_t argument = program[2 * edit + 1];
        EditResult result;
        switch (argument % 4) {
        case 0:
            continue;
        case 1:
            result = editor->Move(pick(code), L"/", L"R" + std::to_wstring(argument / 4 % 4) + L".BIN");
            if (result.Refused()) return;
            for (const auto& move : result.moved) {
                const std::wstring& from = move.first;
                const std::wstring& to = move.second;
                // A path moved before goes on from where it first was.
                auto earlier = std::find_if(expected.moved.begin(), expected.moved.end(),
                                            [&](const auto& paths) { return paths.second == from; });
                if (earlier != expected.moved.end())
                    earlier->second = to;
                else
                    expected.moved.emplace_back(from, to);
                for (auto& mark : expected.marked)
                    if (mark.path == from) mark.path = to;
            }
            break;
        case 2:
            result = editor->SetMark(pick(code), (argument & 0x80) ? FileMark::kHidden : FileMark::kProtected,
                                     (argument & 0x40) != 0);
            if (result.Refused()) return;
            Check((argument & 0x80) == 0);
            expected.marked.push_back({result.path, ATTR_PROTECTED, (argument & 0x40) != 0});
            break;
        case 3:
            result = editor->Squeeze();
            if (result.Refused()) return;
            expected.squeezed = true;
            break;
        }
    }
    const auto after = Snapshot(disk, "after.img");
    Check(after && VerifyChange(*base, *after, expected).empty());
}

}  // namespace
}  // namespace volcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    using namespace volcat::fuzz;
    if (size < kProgramBytes) return 0;
    const std::vector<std::uint8_t> original(data + kProgramBytes, data + size);
    std::vector<std::uint8_t> disk = original;
    // What the program leaves, or the disk as it was when an edit was refused.
    const auto secondEditor = [&]() {
        if (disk.size() != original.size()) std::abort();
        MoveMarkAndSqueeze(disk, data);
        return 0;
    };
    const std::size_t length = disk.size();
    const auto before = Snapshot(disk, "before.img");
    std::vector<std::wstring> paths;
    if (before)
        for (const auto& [path, entry] : before->entries) paths.push_back(path);

    auto editor = CreateRt11Editor(disk, kToday);
    std::map<std::wstring, Expected> expected;
    for (std::size_t edit = 0; edit < kEdits; ++edit) {
        const std::uint8_t code = data[2 * edit];
        const std::uint8_t argument = data[2 * edit + 1];
        EditResult result;
        Expected outcome;
        switch (code % 4) {
        case 0:
            continue;
        case 1:
        case 2: {
            FileToAdd file;
            file.name = L"F" + std::to_wstring(code / 4 % 8) + (code & 0x40 ? L"" : L".BIN");
            file.protect = code % 4 == 2;
            for (std::size_t i = 0; i < argument * kBytesPerStep; ++i)
                file.data.push_back(static_cast<std::uint8_t>(i * 13 + code));
            outcome.protect = file.protect;
            outcome.data = file.data;
            result = editor->AddFile(L"/", file, (code & 0x80) != 0);
            break;
        }
        case 3:
            // One of the files the program adds, or one the disk held.
            result = editor->Delete(paths.empty() || (code & 0x80) ? L"/F" + std::to_wstring(argument % 8) + L".BIN"
                                                                   : paths[argument % paths.size()]);
            outcome.deleted = true;
            break;
        }
        if (result.Refused()) {
            disk = original;
            return secondEditor();
        }
        Check(!result.path.empty());
        if (!outcome.deleted) Check(result.listedLength == (outcome.data.size() + 511) / 512 * 512);
        expected[result.path] = std::move(outcome);
    }
    Check(disk.size() == length);
    if (!before || before->osType != OS_RT11 || !before->usage.Sound()) return secondEditor();

    const auto after = Snapshot(disk, "after.img");
    Check(after && after->osType == OS_RT11 && after->usage.Sound());
    for (const auto& [path, outcome] : expected) {
        const auto found = after->entries.find(path);
        if (outcome.deleted) {
            Check(found == after->entries.end());
            continue;
        }
        Check(found != after->entries.end() && found->second.read.Complete());
        std::vector<std::uint8_t> padded = outcome.data;
        padded.resize((padded.size() + 511) / 512 * 512, 0);
        Check(found->second.data == padded);
        Check(((found->second.item.attributes & ATTR_PROTECTED) != 0) == outcome.protect);
    }
    for (const auto& [path, entry] : before->entries) {
        if (expected.contains(path)) continue;
        const auto found = after->entries.find(path);
        Check(found != after->entries.end() && found->second.item == entry.item && found->second.data == entry.data);
    }
    for (const auto& [path, entry] : after->entries) Check(before->entries.contains(path) || expected.contains(path));
    return secondEditor();
}
