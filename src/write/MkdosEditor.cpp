#include "write/MkdosEditor.h"

#include <algorithm>
#include <optional>
#include <set>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "readers/CFlpMkdos.h"
#include "readers/MicrodosEntry.h"

namespace volcat {

namespace {

// A blank disk: data from block 20, as on every MKDOS disk seen; the sizes a BK
// drive's disks have (400, 800 and 1600 blocks), up to the 1,700 a plausible
// header may state, and at least one data block.
constexpr std::uint16_t kBlankFirstDataBlock = 20;
constexpr std::int64_t kLeastBlankBlocks = kBlankFirstDataBlock + 1;
constexpr std::int64_t kMostBlankBlocks = 1700;

// The length word holds 16 bits and every 128 blocks add 64 KiB to it: 127 blocks
// of 512 bytes is the most a file can be and still list its own length.
constexpr std::size_t kMostFileBytes = 127 * kBlockSize;
constexpr std::uint16_t kDefaultLoadAddress = 01000;
constexpr std::uint8_t kRootDirectory = 0;
// Directory numbers: 0 is the root, 0377 a free entry's status and 0200 a bad one's.
constexpr int kMostDirectoryNumber = 0376;

// The catalogue as every reading takes it: the entries before the tail (files,
// directories, logical disks, bad-block entries and the free areas between them),
// then the tail, the free rest of the disk.
struct Catalogue {
    std::uint16_t counted = 0;
    std::uint16_t used = 0;
    std::int64_t size = 0;
    std::int64_t firstData = 0;
    std::vector<MicrodosEntry> body;
    std::optional<MicrodosEntry> tail;
    // Where the last extent ends: the tail's first block.
    std::int64_t end = 0;
    // Slots read: the body and the tail.
    std::size_t slotsRead = 0;
    // The first run of blocks between two extents that no entry owns, described.
    std::optional<std::string> gap;
    // Where the zeros written after the tail end: the slots read, or after a
    // delete the end of the block that holds the tail.
    std::size_t clearTo = 0;
};

std::size_t SlotOffset(std::size_t slot) { return kMicrodosCatalogStart + slot * MicrodosEntry::kSize; }

bool CountsBlocks(EntryRole role) { return role != EntryRole::kFree && role != EntryRole::kDirectory; }

std::string Blocks(std::int64_t count) { return std::to_string(count) + (count == 1 ? " block" : " blocks"); }

// "blocks 943-944 (2)", "block 943 (1)", "no block (at 943)".
std::string BlockRange(std::int64_t first, std::int64_t count) {
    if (count == 0) return "no block (at " + std::to_string(first) + ")";
    if (count == 1) return "block " + std::to_string(first) + " (1)";
    return "blocks " + std::to_string(first) + "-" + std::to_string(first + count - 1) + " (" +
           std::to_string(count) + ")";
}


std::wstring ListedName(const MicrodosEntry& entry) {
    std::wstring name;
    if (entry.HasDirectoryMarker())
        entry.AssignMarkedDirectoryName(name);
    else
        entry.AssignFileName(name);
    return name;
}

bool PutEntry(MutableByteSpan disk, std::size_t slot, const MicrodosEntry& entry) {
    return putField(disk, SlotOffset(slot), entry.raw.size(), entry.raw);
}

// The tail as MKDOS leaves it: status and name 0, the free rest of the disk.
MicrodosEntry CleanTail(std::int64_t first, std::int64_t blocks) {
    MicrodosEntry tail;
    tail.setFirstBlock(static_cast<std::uint16_t>(first));
    tail.setBlocks(static_cast<std::uint16_t>(blocks));
    return tail;
}

std::string CatalogueRefusal(const std::string& what) { return "the catalogue " + what + ": refused"; }

// Reads and checks what every change relies on: the catalogue within the image,
// data after it, the count in word 030, extents one after another from the first
// data block up to the disk's end, word 032, the tail where the extents end, and
// one directory to a number. Answers why the disk cannot be changed, or empty.
std::string ReadCatalogue(ByteSpan disk, Catalogue& catalogue) {
    if (static_cast<std::int64_t>(disk.size()) < kMicrodosCatalogueBlocks * kBlockSize)
        return "the image holds " + std::to_string(disk.size()) + " bytes, less than the catalogue's blocks 0-9";
    if (le16(disk, kMicrodosMarkOffset) != kMicrodosMark || le16(disk, kMkdosMarkOffset) != kMkdosMark)
        return "block 0 lacks MKDOS's marks 0123456 and 051414";
    catalogue.counted = le16(disk, kMicrodosEntryCountOffset);
    catalogue.used = le16(disk, kMicrodosUsedWord);
    catalogue.size = le16(disk, kMicrodosSizeWord);
    catalogue.firstData = le16(disk, kMicrodosFirstDataWord);
    if (catalogue.firstData < kMicrodosCatalogueBlocks)
        return CatalogueRefusal("puts data at block " + std::to_string(catalogue.firstData) +
                                ", inside its own blocks 0-9");
    if (catalogue.size < catalogue.firstData)
        return CatalogueRefusal("gives the disk " + Blocks(catalogue.size) + ", fewer than its first data block " +
                                std::to_string(catalogue.firstData));
    const std::int64_t imageBlocks = static_cast<std::int64_t>(disk.size()) / kBlockSize;
    if (catalogue.size > imageBlocks)
        return CatalogueRefusal("gives the disk " + Blocks(catalogue.size) + ", the image holds " +
                                std::to_string(imageBlocks));

    MicrodosCatalogue read = ReadMicrodosCatalogue(
        field(disk, kMicrodosCatalogStart, static_cast<std::size_t>(kMicrodosSlots) * MicrodosEntry::kSize),
        catalogue.counted, MkdosCatalogueShape());
    catalogue.body = std::move(read.body);
    catalogue.tail = read.tail;
    catalogue.slotsRead = catalogue.body.size() + (catalogue.tail ? 1 : 0);
    catalogue.clearTo = SlotOffset(catalogue.slotsRead);
    if (read.seen != catalogue.counted)
        return CatalogueRefusal("holds " + std::to_string(read.seen) + " entries, block 0 counts " +
                                std::to_string(catalogue.counted));

    std::int64_t end = catalogue.firstData;
    std::int64_t countedBlocks = 0;
    std::set<std::uint8_t> directories;
    for (std::size_t slot = 0; slot < catalogue.body.size(); ++slot) {
        const MicrodosEntry& entry = catalogue.body[slot];
        const EntryRole role = MkdosEntryRole(entry);
        if (role == EntryRole::kDirectory) {
            if (!directories.insert(entry.status()).second)
                return CatalogueRefusal("numbers two directories " + std::to_string(entry.status()));
            continue;
        }
        if (CountsBlocks(role)) countedBlocks += entry.blocks();
        if (entry.blocks() == 0) continue;
        if (entry.firstBlock() < end)
            return CatalogueRefusal("puts slot " + std::to_string(slot) + " at block " +
                                    std::to_string(entry.firstBlock()) + ", the extent before it ends at " +
                                    std::to_string(end));
        // Blocks no entry owns are never allocated, so a change may leave them as they are.
        if (entry.firstBlock() > end && !catalogue.gap)
            catalogue.gap = "a gap of " + Blocks(entry.firstBlock() - end) + " (blocks that no entry owns) lies before slot " +
                            std::to_string(slot);
        end = entry.firstBlock() + entry.blocks();
    }
    if (end > catalogue.size)
        return CatalogueRefusal("runs to block " + std::to_string(end) + ", past the disk's " +
                                Blocks(catalogue.size));
    if (catalogue.tail && catalogue.tail->firstBlock() != end)
        return CatalogueRefusal("starts its tail at block " + std::to_string(catalogue.tail->firstBlock()) +
                                ", the extents end at " + std::to_string(end));
    if (catalogue.used != catalogue.firstData + countedBlocks)
        return CatalogueRefusal("uses " + std::to_string(catalogue.firstData + countedBlocks) +
                                " blocks, block 0 says " + std::to_string(catalogue.used));
    catalogue.end = end;
    return {};
}

// Writes the catalogue back, the words 030 and 032 worked out from its entries.
// The bytes after the tail are cleared up to clearTo.
bool WriteCatalogue(MutableByteSpan disk, const Catalogue& catalogue, std::vector<std::string>& plan) {
    std::uint16_t counted = 0;
    std::int64_t used = catalogue.firstData;
    for (const MicrodosEntry& entry : catalogue.body) {
        const EntryRole role = MkdosEntryRole(entry);
        if (role != EntryRole::kFree) ++counted;
        if (CountsBlocks(role)) used += entry.blocks();
    }
    const auto putWord = [&](std::size_t offset, std::uint16_t before, std::int64_t after) {
        if (before != after)
            plan.push_back("word " + std::string(offset == kMicrodosEntryCountOffset ? "030" : "032") + ": " +
                           std::to_string(before) + " -> " + std::to_string(after));
        return putLe16(disk, offset, static_cast<std::uint16_t>(after));
    };
    if (!putWord(kMicrodosEntryCountOffset, catalogue.counted, counted) ||
        !putWord(kMicrodosUsedWord, catalogue.used, used))
        return false;

    std::size_t slot = 0;
    for (; slot < catalogue.body.size(); ++slot)
        if (!PutEntry(disk, slot, catalogue.body[slot])) return false;
    if (slot < static_cast<std::size_t>(kMicrodosSlots)) {
        const MicrodosEntry tail =
            catalogue.tail ? *catalogue.tail : CleanTail(catalogue.end, catalogue.size - catalogue.end);
        if (!PutEntry(disk, slot++, tail)) return false;
    }
    const std::size_t from = SlotOffset(slot);
    if (catalogue.clearTo <= from) return true;
    const ByteSpan after = field(disk, from, catalogue.clearTo - from);
    if (std::any_of(after.begin(), after.end(), [](std::uint8_t byte) { return byte != 0; }))
        plan.push_back("bytes " + std::to_string(from) + "-" + std::to_string(catalogue.clearTo - 1) +
                       " after the tail: cleared");
    return putField(disk, from, catalogue.clearTo - from, {});
}

// The index in the body of the listed entry name in directory number directory.
// Free areas and bad-block entries are not listed by a path, nor is a directory
// marked bad.
std::optional<std::size_t> FindEntry(const Catalogue& catalogue, std::uint8_t directory, std::wstring_view name) {
    for (std::size_t i = 0; i < catalogue.body.size(); ++i) {
        const MicrodosEntry& entry = catalogue.body[i];
        const EntryRole role = MkdosEntryRole(entry);
        if (role == EntryRole::kFree || role == EntryRole::kBad) continue;
        if (role == EntryRole::kDirectory && entry.status() == kMkdosBadBlocks) continue;
        if (entry.dirNo() == directory && ListedName(entry) == name) return i;
    }
    return std::nullopt;
}

// A directory found by its path: its number and its path as the listing gives it.
struct Directory {
    std::uint8_t number = kRootDirectory;
    std::wstring path;
};

// The directory named by the first count components, or the refusal.
std::string FindDirectory(const Catalogue& catalogue, const std::vector<std::wstring>& components,
                          std::size_t count, Directory& directory) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring path = directory.path + L"/" + components[i];
        const auto found = FindEntry(catalogue, directory.number, components[i]);
        if (!found) return ShownName(path) + " does not exist";
        const MicrodosEntry& entry = catalogue.body[*found];
        const EntryRole role = MkdosEntryRole(entry);
        if (role == EntryRole::kLogicalDisk) return ShownName(path) + " is a logical disk: VOLCAT does not write into one";
        if (role != EntryRole::kDirectory) return ShownName(path) + " is not a directory";
        // A directory numbered 0 would hold the root's own entries.
        if (entry.status() == kRootDirectory) return ShownName(path) + " has the root's number 0";
        directory.number = entry.status();
        directory.path = path;
    }
    return {};
}

// Puts name into entry's name field as MKDOS keeps it (a directory's after the
// 127 marker), or answers why it does not fit: only a name that lists back as
// itself is written, never one cut or changed.
std::string PutName(std::wstring_view name, bool directory, MicrodosEntry& entry) {
    const std::size_t width = directory ? MicrodosEntry::kDirectoryNameWidth : MicrodosEntry::kNameWidth;
    const std::string what = "name " + QuotedName(name);
    if (name.empty()) return "an empty name does not fit";
    if (std::string why = ControlCharacterRefusal(name); !why.empty()) return why;
    if (name == L"." || name == L"..") return what + " does not fit: it names a host folder";
    if (name.size() > width)
        return what + " does not fit: MKDOS " + (directory ? "directory names" : "names") + " are at most " +
               std::to_string(width) + " characters";
    for (const wchar_t c : name) {
        if (c == L'/') return what + " does not fit: \"/\" separates the names of a path";
        if (!BkCode(c))
            return what + " does not fit: " + QuotedName(std::wstring_view(&c, 1)) + " is not a BK character";
    }
    std::span<std::uint8_t> nameBytes = entry.nameBytes();
    if (directory) {
        nameBytes[0] = kDirectoryNameMarker;
        EncodeBkText(name, width, nameBytes.subspan(1));
    } else {
        EncodeBkText(name, width, nameBytes);
        if (entry.HasDirectoryMarker()) return what + " does not fit: a first \"\u25A0\" marks a directory";
    }
    const std::wstring listed = ListedName(entry);
    if (listed != name) return what + " does not fit: MKDOS would list it as " + QuotedName(listed);
    return {};
}

// Where an entry of blocks blocks goes, as MKDOS puts it: into the first free area
// that holds it, the rest of the area a free entry in the next slot (later entries
// move down one); else at the end of the extents, before a new tail. An entry of
// no blocks (an empty file, a directory) goes before the first free area. Sets
// the entry's first block; answers the refusal.
std::string PlaceEntry(Catalogue& catalogue, MicrodosEntry entry, std::wstring_view name, std::uint16_t blocks,
                       std::size_t& slot, std::vector<std::string>& plan) {
    const std::size_t mostBody = static_cast<std::size_t>(kMicrodosSlots) - 1;
    const std::string noSlot = "no catalogue slot: MKDOS keeps " + std::to_string(kMicrodosSlots) +
                               " entries with the tail, and all are taken";
    for (std::size_t i = 0; i < catalogue.body.size(); ++i) {
        const MicrodosEntry area = catalogue.body[i];
        if (MkdosEntryRole(area) != EntryRole::kFree || area.blocks() < blocks) continue;
        const bool split = area.blocks() > blocks;
        if (split && catalogue.body.size() >= mostBody) return noSlot;
        entry.setFirstBlock(area.firstBlock());
        catalogue.body[i] = entry;
        slot = i;
        if (split) {
            MicrodosEntry rest = area;
            rest.setFirstBlock(static_cast<std::uint16_t>(area.firstBlock() + blocks));
            rest.setBlocks(static_cast<std::uint16_t>(area.blocks() - blocks));
            const std::size_t later = catalogue.body.size();
            catalogue.body.insert(catalogue.body.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
            plan.push_back(i + 1 < later ? "slots " + std::to_string(i + 1) + "-" + std::to_string(later - 1) +
                                               " and the tail move down one slot"
                                         : "the tail moves down one slot");
            plan.push_back("slot " + std::to_string(i + 1) + ": free area, " +
                           BlockRange(rest.firstBlock(), rest.blocks()));
        }
        return {};
    }
    const std::int64_t tailBlocks = catalogue.size - catalogue.end;
    if (blocks > tailBlocks) {
        std::int64_t largest = tailBlocks;
        for (const MicrodosEntry& area : catalogue.body)
            if (MkdosEntryRole(area) == EntryRole::kFree) largest = std::max<std::int64_t>(largest, area.blocks());
        return NoRoomFor(name) + "it needs " + Blocks(blocks) + ", the largest free area holds " +
               std::to_string(largest);
    }
    if (catalogue.body.size() >= mostBody) return noSlot;
    entry.setFirstBlock(static_cast<std::uint16_t>(catalogue.end));
    slot = catalogue.body.size();
    catalogue.body.push_back(entry);
    catalogue.end += blocks;
    catalogue.tail = CleanTail(catalogue.end, catalogue.size - catalogue.end);
    plan.push_back("slot " + std::to_string(slot + 1) + ": tail, " +
                   BlockRange(catalogue.end, catalogue.size - catalogue.end));
    return {};
}

// The number a new directory gets: the next after the highest in use, else the
// lowest free one; 0200 would read as a bad-block status.
std::optional<std::uint8_t> NextDirectoryNumber(const Catalogue& catalogue) {
    std::set<int> taken = {kRootDirectory, kMkdosBadBlocks};
    for (const MicrodosEntry& entry : catalogue.body) {
        const EntryRole role = MkdosEntryRole(entry);
        if (role == EntryRole::kFree) continue;
        taken.insert(entry.dirNo());
        if (role == EntryRole::kDirectory) taken.insert(entry.status());
    }
    int highest = kRootDirectory;
    for (const int number : taken)
        if (number != kMkdosBadBlocks) highest = std::max(highest, number);
    for (int number = highest + 1; number <= kMostDirectoryNumber; ++number)
        if (!taken.contains(number)) return static_cast<std::uint8_t>(number);
    for (int number = 1; number <= kMostDirectoryNumber; ++number)
        if (!taken.contains(number)) return static_cast<std::uint8_t>(number);
    return std::nullopt;
}

// The data into its blocks, the rest of the last block zero.
bool WriteData(MutableByteSpan disk, std::int64_t first, std::int64_t blocks, const std::vector<std::uint8_t>& data) {
    return putField(disk, static_cast<std::size_t>(first * kBlockSize), static_cast<std::size_t>(blocks * kBlockSize), data);
}

class MkdosEditor final : public DiskEditor {
public:
    explicit MkdosEditor(std::vector<std::uint8_t>& disk) : disk_(disk) {}

    EditResult AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) override;
    EditResult MakeDirectory(std::wstring_view path) override;
    EditResult Delete(std::wstring_view path) override;

private:
    // Writes catalogue back and checks it reads as it must; keeps the plan when it does.
    EditResult Finish(const Catalogue& catalogue, EditResult result, std::vector<std::string>& plan);

    std::vector<std::uint8_t>& disk_;
};

EditResult MkdosEditor::Finish(const Catalogue& catalogue, EditResult result, std::vector<std::string>& plan) {
    if (!WriteCatalogue(disk_, catalogue, plan))
        return EditResult::Refusal("the catalogue does not fit in the image");
    // The written catalogue must pass every check the change relied on.
    Catalogue written;
    const std::string fault = ReadCatalogue(disk_, written);
    if (!fault.empty()) return EditResult::Refusal("the change would leave a fault: " + fault);
    for (std::string& line : plan) Note(std::move(line));
    return result;
}

// An entry made free, its name and extent kept: the first step of MKDOS's delete,
// and what --overwrite does to the file it replaces.
void FreeEntry(Catalogue& catalogue, std::size_t slot, std::wstring_view path, std::vector<std::string>& plan) {
    MicrodosEntry& entry = catalogue.body[slot];
    entry.setStatus(kMkdosFreeArea);
    entry.setDirNo(kMkdosFreeArea);
    plan.push_back("slot " + std::to_string(slot) + ": " + ShownName(path) + " deleted, status and directory 0377, " +
                   BlockRange(entry.firstBlock(), entry.blocks()) + " free");
}

// The free area in slot into the free area in the slot before it; later entries move up one.
void JoinFreeAreas(Catalogue& catalogue, std::size_t slot, std::vector<std::string>& plan) {
    MicrodosEntry& before = catalogue.body[slot - 1];
    before.setBlocks(static_cast<std::uint16_t>(before.blocks() + catalogue.body[slot].blocks()));
    catalogue.body.erase(catalogue.body.begin() + static_cast<std::ptrdiff_t>(slot));
    plan.push_back("slot " + std::to_string(slot - 1) + ": free area joined with slot " + std::to_string(slot) +
                   ", " + BlockRange(before.firstBlock(), before.blocks()) + "; later entries move up one slot");
}

// What MKDOS 2.10 does after making an entry free (a directory keeps its 0177
// name): it takes in a free area just after it, and a free area just before it
// takes it in, one of each at most. The entry after the last counted one is then
// the tail, its blocks the rest of the disk, and MKDOS writes the block that holds
// the tail with zeros after it; later blocks keep what they held.
void SettleAfterDelete(Catalogue& catalogue, std::size_t slot, std::vector<std::string>& plan) {
    const auto isFree = [&](std::size_t i) { return MkdosEntryRole(catalogue.body[i]) == EntryRole::kFree; };
    if (slot + 1 < catalogue.body.size() && isFree(slot + 1)) JoinFreeAreas(catalogue, slot + 1, plan);
    if (slot > 0 && isFree(slot - 1)) JoinFreeAreas(catalogue, slot, plan);
    const std::optional<MicrodosEntry> before = catalogue.tail;
    std::size_t counted = catalogue.body.size();
    while (counted > 0 && isFree(counted - 1)) --counted;
    if (counted < catalogue.body.size()) {
        catalogue.tail = catalogue.body[counted];
        catalogue.body.resize(counted);
    }
    if (!catalogue.tail) return;
    MicrodosEntry& tail = *catalogue.tail;
    tail.setBlocks(static_cast<std::uint16_t>(std::max<std::int64_t>(catalogue.size - tail.firstBlock(), 0)));
    if (!before || before->raw != tail.raw)
        plan.push_back("slot " + std::to_string(counted) + ": tail, " + BlockRange(tail.firstBlock(), tail.blocks()));
    const std::size_t block = static_cast<std::size_t>(kBlockSize);
    const std::size_t tailEnd = SlotOffset(counted + 1);
    catalogue.clearTo = (tailEnd + block - 1) / block * block;
}

// The catalogue and what a path names in it: the directory that holds its last
// name, that name, and the path as the listing gives it.
struct Target {
    Catalogue catalogue;
    Directory parent;
    std::wstring name;
    std::wstring path;
};

// Reads the catalogue and finds the directory path's last name is in; the root
// itself is refused with whenRoot.
std::string FindTarget(ByteSpan disk, std::wstring_view path, const char* whenRoot, Target& target) {
    if (std::string why = ReadCatalogue(disk, target.catalogue); !why.empty()) return why;
    const std::vector<std::wstring> components = PathComponents(path);
    if (components.empty()) return whenRoot;
    if (std::string why = FindDirectory(target.catalogue, components, components.size() - 1, target.parent);
        !why.empty())
        return why;
    target.name = components.back();
    target.path = target.parent.path + L"/" + target.name;
    return {};
}

std::string ShownDirectory(const Directory& directory) { return directory.path.empty() ? "/" : ShownName(directory.path); }

EditResult MkdosEditor::AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) {
    Catalogue catalogue;
    if (std::string why = ReadCatalogue(disk_, catalogue); !why.empty()) return EditResult::Refusal(why);
    MicrodosEntry entry;
    if (std::string why = PutName(file.name, false, entry); !why.empty()) return EditResult::Refusal(why);
    if (file.data.size() > kMostFileBytes)
        return EditResult::Refusal("the file holds " + std::to_string(file.data.size()) +
                                   " bytes: an MKDOS entry keeps at most " + std::to_string(kMostFileBytes));
    const std::vector<std::wstring> components = PathComponents(directoryPath);
    Directory directory;
    if (std::string why = FindDirectory(catalogue, components, components.size(), directory); !why.empty())
        return EditResult::Refusal(why);

    const std::wstring path = directory.path + L"/" + file.name;
    std::vector<std::string> plan;
    std::uint16_t keptAddress = kDefaultLoadAddress;
    if (const auto found = FindEntry(catalogue, directory.number, file.name)) {
        const MicrodosEntry& old = catalogue.body[*found];
        const EntryRole role = MkdosEntryRole(old);
        if (role == EntryRole::kDirectory) return EditResult::Refusal(ShownName(path) + " is a directory");
        if (role == EntryRole::kLogicalDisk)
            return EditResult::Refusal(ShownName(path) + " is a logical disk: VOLCAT leaves logical disks as they are");
        if (old.status() == kMkdosProtected) return EditResult::Refusal(ShownName(path) + " is protected", path);
        if (!overwrite) return EditResult::Refusal(ShownName(path) + " exists (--overwrite replaces it)", path);
        // A file replaced keeps its load address unless another is given.
        keptAddress = old.address();
        FreeEntry(catalogue, *found, path, plan);
    }

    const auto blocks = static_cast<std::uint16_t>(BlocksFor(static_cast<std::int32_t>(file.data.size())));
    const std::uint16_t address = file.loadAddress.value_or(keptAddress);
    const auto length = static_cast<std::uint16_t>(file.data.size());
    entry.setStatus(file.protect ? kMkdosProtected : 0);
    entry.setDirNo(directory.number);
    entry.setBlocks(blocks);
    entry.setAddress(address);
    entry.setLengthLow(length);
    std::size_t slot = 0;
    const std::size_t placed = plan.size();
    if (std::string why = PlaceEntry(catalogue, entry, file.name, blocks, slot, plan); !why.empty())
        return EditResult::Refusal(why);
    const std::uint16_t first = catalogue.body[slot].firstBlock();
    plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(placed),
                "slot " + std::to_string(slot) + ": file " + ShownName(file.name) + " in " + ShownDirectory(directory) +
                    ", " + BlockRange(first, blocks) + ", address " + OctalWord(address) + ", length " + OctalWord(length) +
                    (file.protect ? ", protected" : ""));
    if (!WriteData(disk_, first, blocks, file.data))
        return EditResult::Refusal("the file's blocks lie past the image's end");

    EditResult result;
    result.path = path;
    result.listedLength = length;
    result.listedLoadAddress = address;
    return Finish(catalogue, std::move(result), plan);
}

EditResult MkdosEditor::MakeDirectory(std::wstring_view path) {
    Target target;
    if (std::string why = FindTarget(disk_, path, "the root exists already", target); !why.empty())
        return EditResult::Refusal(why);
    Catalogue& catalogue = target.catalogue;
    const Directory& parent = target.parent;
    const std::wstring& name = target.name;
    const std::wstring& fullPath = target.path;
    MicrodosEntry entry;
    if (std::string why = PutName(name, true, entry); !why.empty()) return EditResult::Refusal(why);
    if (FindEntry(catalogue, parent.number, name)) return EditResult::Refusal(ShownName(fullPath) + " exists");
    const auto number = NextDirectoryNumber(catalogue);
    if (!number)
        return EditResult::Refusal("no directory number left: MKDOS numbers directories 1 to " +
                                   std::to_string(kMostDirectoryNumber));
    entry.setStatus(*number);
    entry.setDirNo(parent.number);

    std::vector<std::string> plan;
    std::size_t slot = 0;
    if (std::string why = PlaceEntry(catalogue, entry, name, 0, slot, plan); !why.empty()) return EditResult::Refusal(why);
    plan.insert(plan.begin(), "slot " + std::to_string(slot) + ": directory " + ShownName(name) + " in " +
                                  ShownDirectory(parent) + ", number " + std::to_string(*number) + ", first block " +
                                  std::to_string(catalogue.body[slot].firstBlock()));
    EditResult result;
    result.path = fullPath;
    return Finish(catalogue, std::move(result), plan);
}

EditResult MkdosEditor::Delete(std::wstring_view path) {
    Target target;
    if (std::string why = FindTarget(disk_, path, "the root cannot be deleted", target); !why.empty())
        return EditResult::Refusal(why);
    Catalogue& catalogue = target.catalogue;
    const std::wstring& fullPath = target.path;
    const auto found = FindEntry(catalogue, target.parent.number, target.name);
    if (!found) return EditResult::Refusal(ShownName(fullPath) + " does not exist");
    const MicrodosEntry entry = catalogue.body[*found];
    const EntryRole role = MkdosEntryRole(entry);

    if (role == EntryRole::kLogicalDisk)
        return EditResult::Refusal(ShownName(fullPath) + " is a logical disk: VOLCAT leaves logical disks as they are");
    if (role == EntryRole::kDirectory) {
        if (entry.status() == kRootDirectory) return EditResult::Refusal(ShownName(fullPath) + " has the root's number 0");
        for (std::size_t i = 0; i < catalogue.body.size(); ++i) {
            const MicrodosEntry& other = catalogue.body[i];
            if (i != *found && MkdosEntryRole(other) != EntryRole::kFree && other.dirNo() == entry.status())
                return EditResult::Refusal(ShownName(fullPath) + " is not empty");
        }
    } else if (entry.status() == kMkdosProtected) {
        return EditResult::Refusal(ShownName(fullPath) + " is protected");
    }
    // A delete joins free areas beside the entry and may move the tail: across
    // blocks no entry owns, what MKDOS does is not known.
    if (catalogue.gap)
        return EditResult::Refusal(ShownName(fullPath) + " is not deleted: " + *catalogue.gap +
                                   ", and what MKDOS's delete does on such a disk is not known");
    std::vector<std::string> plan;
    FreeEntry(catalogue, *found, fullPath, plan);
    SettleAfterDelete(catalogue, *found, plan);
    EditResult result;
    result.path = fullPath;
    return Finish(catalogue, std::move(result), plan);
}

}  // namespace

std::unique_ptr<DiskEditor> CreateMkdosEditor(std::vector<std::uint8_t>& disk, FileDate) {
    return std::make_unique<MkdosEditor>(disk);
}

std::optional<std::vector<std::uint8_t>> MakeBlankMkdosDisk(std::int64_t blocks, std::string& refusal) {
    if (blocks < kLeastBlankBlocks || blocks > kMostBlankBlocks) {
        refusal = "an MKDOS disk of " + Blocks(blocks) + " cannot be made: VOLCAT makes " +
                  std::to_string(kLeastBlankBlocks) + " to " + std::to_string(kMostBlankBlocks) + " blocks";
        return std::nullopt;
    }
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(blocks * kBlockSize));
    putLe16(disk, kMicrodosMarkOffset, kMicrodosMark);
    putLe16(disk, kMkdosMarkOffset, kMkdosMark);
    putLe16(disk, kMicrodosEntryCountOffset, 0);
    putLe16(disk, kMicrodosUsedWord, kBlankFirstDataBlock);
    putLe16(disk, kMicrodosSizeWord, static_cast<std::uint16_t>(blocks));
    putLe16(disk, kMicrodosFirstDataWord, kBlankFirstDataBlock);
    PutEntry(disk, 0, CleanTail(kBlankFirstDataBlock, blocks - kBlankFirstDataBlock));
    return disk;
}

}  // namespace volcat
