// Fuzz target: the AO-DOS editor on any catalogue. The input is the start of a
// disk (its catalogue in blocks 0-9 and the copy in 10-19), padded with AO-DOS's
// filler 0366 to the size its word 0466 states (at most 1,700 blocks); one the
// readers do not take for AO-DOS is left alone, as a change leaves it. One editor
// adds files of 1, 511 and 513 bytes to the root (the last protected), makes a
// directory, puts a file in it, deletes that file and the directory, then deletes
// each of the first three entries the readers list and adds a file over it, makes
// /N again, renames and moves entries and sets and clears their marks, and
// squeezes the disk first and last. Each change must be refused, or leave a disk
// that reads back as AO-DOS with usage checks that find nothing unsafe, the added
// bytes as given, and blocks 10-19 equal to blocks 0-9, and a squeeze must pass
// the verification a real squeeze passes; anything else aborts. A refused change's
// bytes are thrown
// away, as the transaction throws them away.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "MicrodosFamilyEditorFuzz.h"
#include "StatedDisk.h"
#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/MicrodosEntry.h"
#include "write/ChangeVerification.h"
#include "write/DiskSnapshot.h"
#include "write/EditorFactory.h"

namespace volcat::fuzz {
namespace {

constexpr std::uint8_t kFiller = 0366;
constexpr std::size_t kCatalogueBytes = static_cast<std::size_t>(kMicrodosCatalogueBlocks * kBlockSize);
constexpr std::size_t kEntriesReplaced = 3;

class Session {
public:
    explicit Session(std::vector<std::uint8_t> disk) : disk_(std::move(disk)) {}

    std::optional<DiskSnapshot> Read() const {
        const std::string path = FuzzScratch::Get().WriteFile("disk.bkd", disk_.data(), disk_.size());
        std::string why;
        return TakeSnapshot(path, why);
    }

    bool Start() {
        editor_ = CreateEditor(OS_AODOS, disk_, FileDate{2026, 12, 17});
        return editor_ != nullptr;
    }

    void Add(const std::wstring& into, const std::wstring& name, std::size_t length, bool protect, bool overwrite) {
        FileToAdd file;
        file.name = name;
        file.protect = protect;
        for (std::size_t i = 0; i < length; ++i) file.data.push_back(static_cast<std::uint8_t>(length + i * 13));
        Keep([&] { return editor_->AddFile(into, file, overwrite); }, &file);
    }
    void MakeDirectory(const std::wstring& path) {
        Keep([&] { return editor_->MakeDirectory(path); }, nullptr);
    }
    void Delete(const std::wstring& path) {
        Keep([&] { return editor_->Delete(path); }, nullptr);
    }
    // Every entry and its bytes as they were, the free blocks the same, no more free
    // areas; a disk with nothing to close stays as it was, its copy too.
    void Squeeze() {
        const auto before = Read();
        const std::vector<std::uint8_t> bytes = disk_;
        if (editor_->Squeeze().Refused() || disk_ == bytes) {
            disk_ = bytes;
            return;
        }
        if (disk_.size() != bytes.size() || disk_.size() < 2 * kCatalogueBytes ||
            !std::equal(disk_.begin(), disk_.begin() + kCatalogueBytes, disk_.begin() + kCatalogueBytes))
            std::abort();
        ExpectedChange expected;
        expected.imageLength = static_cast<std::int64_t>(disk_.size());
        expected.squeezed = true;
        const auto after = Read();
        if (!before || !after || !VerifyChange(*before, *after, expected).empty()) std::abort();
    }

    void RenameMoveAndMark(const DiskSnapshot& original) { fuzz::RenameMoveAndMark(*editor_, disk_, original); }

private:
    // Makes one change; a refused one is undone, a made one must read back sound.
    template <typename Change>
    void Keep(Change change, const FileToAdd* added) {
        const std::vector<std::uint8_t> before = disk_;
        const EditResult result = change();
        if (result.Refused()) {
            disk_ = before;
            return;
        }
        if (disk_.size() != before.size() || disk_.size() < 2 * kCatalogueBytes ||
            !std::equal(disk_.begin(), disk_.begin() + kCatalogueBytes, disk_.begin() + kCatalogueBytes))
            std::abort();
        const auto snapshot = Read();
        if (!snapshot || snapshot->osType != OS_AODOS || !snapshot->usage.SafeToChange()) std::abort();
        if (!added) return;
        const auto entry = snapshot->entries.find(result.path);
        if (entry == snapshot->entries.end() || entry->second.data != added->data ||
            static_cast<std::uint32_t>(entry->second.item.length) != result.listedLength)
            std::abort();
    }

    std::vector<std::uint8_t> disk_;
    std::unique_ptr<DiskEditor> editor_;
};

}  // namespace
}  // namespace volcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    using namespace volcat::fuzz;
    std::vector<std::uint8_t> disk = StatedDisk(data, size, kMostBlocks, kFiller);
    Session session(std::move(disk));
    const auto original = session.Read();
    // A change is only ever made to a disk the readers take for AO-DOS.
    if (!original || original->osType != OS_AODOS) return 0;
    if (!session.Start()) std::abort();
    session.Squeeze();
    session.Add(L"/", L"ONE", 1, false, false);
    session.Add(L"/", L"ODD", 511, false, false);
    session.Add(L"/", L"LOCKED", 513, true, false);
    session.MakeDirectory(L"/N");
    session.Add(L"/N", L"IN", 512, false, false);
    session.Delete(L"/N/IN");
    session.Delete(L"/N");
    std::size_t replaced = 0;
    for (const auto& [path, entry] : original->entries) {
        if (replaced++ == kEntriesReplaced) break;
        // A second entry of one path is keyed past it; only the path itself is asked for.
        if (path.find(L'\x01') != std::wstring::npos) continue;
        session.Delete(path);
        const std::size_t slash = path.rfind(L'/');
        session.Add(path.substr(0, slash), path.substr(slash + 1), 700, false, true);
    }
    session.MakeDirectory(L"/N");
    session.RenameMoveAndMark(*original);
    session.Squeeze();
    return 0;
}
