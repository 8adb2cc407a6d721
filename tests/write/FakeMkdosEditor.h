/*
 * An in-memory MKDOS catalogue editor for tests. It works on a byte vector it borrows, with the
 * entry count at offset 030, a block total at 032 and 24-byte entries from 0500 onward. The slot
 * past the counted entries holds the free area. Adding a file or directory copies that slot one
 * down, writes the new entry where it was, and shrinks the free area by the blocks taken. Deleting
 * marks a root entry with 0377 and lowers the count and the block total. A Lie chosen at
 * construction makes AddFile leave one chosen mismatch, and FakeEditors hands out such an editor
 * for MKDOS disks only.
 */
#pragma once
// A small MKDOS editor for the tests of the change around an editor: it adds a
// file or a directory at the tail of the catalogue and deletes root entries, on
// disks such as UsageDisks' MkdosDisk. It can also be told to lie, so that the
// verification has something to find.

#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "image/ByteOrder.h"
#include "write/ImageChange.h"

namespace volcat::test {

// kGap: the new file one block past where the free space starts, leaving a block no entry owns.
enum class Lie { kNone, kListedLength, kOtherFileData, kEntryCount, kExtraEntry, kWrongPath, kGap };

class FakeMkdosEditor : public DiskEditor {
public:
    // Holds a reference to disk, so the vector must outlive the editor, and every change is
    // written straight into it.
    FakeMkdosEditor(std::vector<std::uint8_t>& disk, Lie lie) : disk_(disk), lie_(lie) {}

    EditResult AddFile(std::wstring_view directory, const FileToAdd& file, bool) override {
        if (directory != L"/") return EditResult::Refusal("only the root");
        std::wstring name = file.name;
        // Host names are upper-cased letter by letter, and other names are stored as given.
        if (file.nameFromHost)
            for (wchar_t& letter : name) letter = static_cast<wchar_t>(std::towupper(letter));
        const std::size_t tail = TailSlot();
        const std::uint16_t skipped = lie_ == Lie::kGap ? 1 : 0;
        const auto first = static_cast<std::uint16_t>(le16(disk_, tail + 16) + skipped);
        // With 700 bytes: (700+511)/512 = 2 blocks. The file starts where the free area starts, or
        // one block later under kGap, and the free area loses 2 blocks, or 3 under kGap.
        const auto blocks = static_cast<std::uint16_t>((file.data.size() + 511) / 512);
        const std::uint16_t address = file.loadAddress.value_or(01000);
        // The refusal comes before anything is written, so it leaves the disk as it was.
        if (blocks + skipped > le16(disk_, tail + 18)) return EditResult::Refusal("no room");
        MoveTail(tail, static_cast<std::uint16_t>(blocks + skipped));
        Entry(tail, 0, 0, Name(name), first, blocks, address, static_cast<std::uint16_t>(file.data.size()));
        std::copy(file.data.begin(), file.data.end(), disk_.begin() + first * 512);
        // Only the file's own blocks are added to the word at 032, not the skipped one.
        putLe16(disk_, 032, static_cast<std::uint16_t>(le16(disk_, 032) + blocks));
        // Each lie below leaves one mismatch: a flipped bit in block 20, an entry count one too
        // high, or a second counted entry with status 0177 after the new file.
        if (lie_ == Lie::kOtherFileData) disk_[20 * 512] ^= 1;
        if (lie_ == Lie::kEntryCount) putLe16(disk_, 030, static_cast<std::uint16_t>(le16(disk_, 030) + 1));
        if (lie_ == Lie::kExtraEntry) {
            MoveTail(tail + 24, 0);
            Entry(tail + 24, 0177, 0, "\177GHOST", first, 0, 0, 0);
        }
        // The slot index counts from the catalogue start, so a tail at 0500 + 48 is slot 2.
        Note("slot " + std::to_string((tail - kCatalogue) / 24) + ": " + Name(name));
        EditResult result;
        result.path = lie_ == Lie::kWrongPath ? L"/ELSEWHERE" : L"/" + name;
        result.listedLength = static_cast<std::uint32_t>(file.data.size()) + (lie_ == Lie::kListedLength ? 1 : 0);
        result.listedLoadAddress = address;
        return result;
    }

    // There is no room check and no blocks are taken. The tail is copied down unchanged and the
    // new entry starts where free space starts. path must begin with a separator, since its first
    // character is dropped.
    EditResult MakeDirectory(std::wstring_view path) override {
        const std::size_t tail = TailSlot();
        std::uint8_t number = 1;
        // A directory entry is known by 0177 as its first name byte, and its status byte holds its
        // number. The new one gets one above the highest, so numbers 1 and 3 give 4, and none
        // gives 1.
        for (std::size_t at = kCatalogue; at < tail; at += 24)
            if (disk_[at + 2] == 0177 && disk_[at] >= number) number = static_cast<std::uint8_t>(disk_[at] + 1);
        const std::uint16_t first = le16(disk_, tail + 16);
        MoveTail(tail, 0);
        Entry(tail, number, 0, "\177" + Name(std::wstring(path.substr(1))), first, 0, 0, 0);
        EditResult result;
        result.path = std::wstring(path);
        return result;
    }

    // Matches only live root entries (status not 0377, directory byte 0) whose name, read up to
    // the first space or NUL, equals path without its leading slash. The free area is left as it
    // was.
    EditResult Delete(std::wstring_view path) override {
        for (std::size_t at = kCatalogue; at < TailSlot(); at += 24) {
            if (disk_[at] == 0377 || disk_[at + 1] != 0 || L"/" + Widened(at) != path) continue;
            // 0377 in both bytes makes TailSlot and later lookups pass over the slot.
            disk_[at] = disk_[at + 1] = 0377;
            putLe16(disk_, 030, static_cast<std::uint16_t>(le16(disk_, 030) - 1));
            putLe16(disk_, 032, static_cast<std::uint16_t>(le16(disk_, 032) - le16(disk_, at + 18)));
            EditResult result;
            result.path = std::wstring(path);
            return result;
        }
        return EditResult::Refusal("no such entry");
    }

private:
    static constexpr std::size_t kCatalogue = 0500;

    static std::string Name(const std::wstring& name) { return std::string(name.begin(), name.end()); }
    // Reads name bytes 2 to 15, stopping at padding or a NUL, and widens each byte.
    std::wstring Widened(std::size_t at) const {
        std::wstring name;
        for (std::size_t i = 2; i < 16 && disk_[at + i] != ' ' && disk_[at + i] != 0; ++i) name += disk_[at + i];
        return name;
    }

    // The slot after the counted entries.
    std::size_t TailSlot() const {
        // Deleted slots (status 0377) are skipped, so the count at 030 counts live entries only.
        // With a count of 0 the tail is the first slot.
        std::size_t at = kCatalogue;
        for (std::uint16_t seen = 0; seen < le16(disk_, 030); at += 24)
            if (disk_[at] != 0377) ++seen;
        return at;
    }
    // The tail moves one slot down, blocks shorter.
    void MoveTail(std::size_t tail, std::uint16_t blocks) {
        // Copies the free-area slot 24 bytes down, moves its start forward and its size down by
        // blocks, and counts one more entry, since the old tail slot is about to be filled.
        std::copy(disk_.begin() + tail, disk_.begin() + tail + 24, disk_.begin() + tail + 24);
        putLe16(disk_, tail + 24 + 16, static_cast<std::uint16_t>(le16(disk_, tail + 16) + blocks));
        putLe16(disk_, tail + 24 + 18, static_cast<std::uint16_t>(le16(disk_, tail + 18) - blocks));
        putLe16(disk_, 030, static_cast<std::uint16_t>(le16(disk_, 030) + 1));
    }
    // Writes one 24-byte entry: status, directory byte and a 14-byte space-padded name, then the
    // first block, block count, load address and length as 16-bit words via putLe16.
    void Entry(std::size_t at, std::uint8_t status, std::uint8_t directory, const std::string& name,
               std::uint16_t first, std::uint16_t blocks, std::uint16_t address, std::uint16_t length) {
        disk_[at] = status;
        disk_[at + 1] = directory;
        for (std::size_t i = 0; i < 14; ++i) disk_[at + 2 + i] = i < name.size() ? name[i] : ' ';
        putLe16(disk_, at + 16, first);
        putLe16(disk_, at + 18, blocks);
        putLe16(disk_, at + 20, address);
        putLe16(disk_, at + 22, length);
    }

    std::vector<std::uint8_t>& disk_;
    Lie lie_;
};

inline EditorFactory FakeEditors(Lie lie = Lie::kNone) {
    // The date is ignored, and any OS other than MKDOS gets no editor.
    return [lie](OsType type, std::vector<std::uint8_t>& disk, FileDate) -> std::unique_ptr<DiskEditor> {
        if (type != OS_MKDOS) return nullptr;
        return std::make_unique<FakeMkdosEditor>(disk, lie);
    };
}

}  // namespace volcat::test
