/*
 * Edits a disk image held in the caller's byte vector, one catalogue change per call: adding or
 * replacing a file, making a directory, deleting, moving or renaming an entry, setting a mark, or
 * a squeeze. Each edit first reads and checks the catalogue with ReadCatalogue, then follows its
 * path through directory numbers and, where the rules allow, into a logical disk's own catalogue.
 * It then changes only the in-memory FamilyCatalogue, plus a new file's data blocks. Finish writes
 * words 030 and 032, the slots, the tail, the fills and any catalogue copy back into the bytes,
 * rereads them with the same checks, and only then passes the plan lines to Note. Every
 * format-specific choice (header, names, placement, deletion, marks) is asked of the rules object
 * the editor owns.
 */
#include "write/MicrodosFamilyEditor.h"

#include <algorithm>
#include <set>

#include "image/BkCharset.h"
#include "image/CFlpImage.h"

namespace volcat {

namespace {

// The length word holds 16 bits and every 128 blocks add 64 KiB to it: 127 blocks
// of 512 bytes is the most a file can be and still list its own length.
constexpr std::size_t kMostFileBytes = 127 * kBlockSize;
// Octal 01000 is the load address a new file gets when none is given; a replaced file keeps its
// old address instead (see AddFile).
constexpr std::uint16_t kDefaultLoadAddress = 01000;
// The directory number of a catalogue's root. Entries with directory number 0 belong to the root,
// so FindDirectory and Delete refuse any subdirectory that carries this number.
constexpr std::uint8_t kRootDirectory = 0;
// The size in bytes of the whole catalogue area, which is read and written as one field starting
// at the origin block.
constexpr std::size_t kCatalogueBytes = static_cast<std::size_t>(kMicrodosCatalogueBlocks * kBlockSize);


// Shapes the catalogue faults ReadCatalogue finds, e.g. "the catalogue holds 3 entries, block 0
// counts 4: refused".
std::string CatalogueRefusal(const std::string& what) { return "the catalogue " + what + ": refused"; }

// The catalogue's blocks 0-9, which begin at its origin.
std::size_t CatalogueStart(const FamilyCatalogue& catalogue) {
    // origin is a block number: the image's own catalogue sits at origin 0, byte 0, and a logical
    // disk's catalogue sits at that disk's first block times the block size.
    return static_cast<std::size_t>(catalogue.origin) * kBlockSize;
}

// Reads and checks what every change relies on: the catalogue within the image,
// data after it, the count in word 030, extents one after another from the first
// data block up to the disk's end, word 032, the tail where the extents end, and
// one directory to a number. Answers why the disk cannot be changed, or empty.
std::string ReadCatalogue(ByteSpan disk, std::int64_t origin, const MicrodosFamilyRules& rules,
                          FamilyCatalogue& catalogue) {
    // Cleared first, so that no gap, tail or fill from an earlier read survives into this one.
    catalogue = FamilyCatalogue{};
    catalogue.origin = origin;
    const std::size_t start = CatalogueStart(catalogue);
    // The check is written as a subtraction, so a start past the end cannot overflow a sum. It
    // refuses an image too short to hold the whole catalogue.
    if (start > disk.size() || disk.size() - start < kCatalogueBytes)
        return "the image holds " + std::to_string(disk.size()) + " bytes, less than the catalogue's blocks 0-9";
    const ByteSpan blocks = field(disk, start, kCatalogueBytes);
    // The checks below read firstData and size, which only this header read can have set, since
    // the catalogue was cleared above.
    if (std::string why = rules.ReadHeader(field(blocks, 0, kBlockSize), catalogue); !why.empty()) return why;
    // Word 030 holds the entry count and word 032 the used figure. Both are checked below against
    // what the entries themselves give.
    catalogue.counted = le16(blocks, kMicrodosEntryCountOffset);
    catalogue.used = le16(blocks, kMicrodosUsedWord);
    // Data may not start inside the catalogue's own blocks: with origin 0 and the catalogue in
    // blocks 0-9, a firstData of 5 is refused and 10 is the least allowed.
    if (catalogue.firstData < origin + kMicrodosCatalogueBlocks)
        return CatalogueRefusal("puts data at block " + std::to_string(catalogue.firstData) +
                                ", inside its own blocks " + std::to_string(origin) + "-" +
                                std::to_string(origin + kMicrodosCatalogueBlocks - 1));
    // size must lie between firstData and the image's whole block count, so every extent check
    // below has a sound upper bound.
    if (catalogue.size < catalogue.firstData)
        return CatalogueRefusal("gives the disk " + Blocks(catalogue.size) + ", fewer than its first data block " +
                                std::to_string(catalogue.firstData));
    // Integer division drops a partial last block: a 1000-byte image holds 1 block of 512.
    const std::int64_t imageBlocks = static_cast<std::int64_t>(disk.size()) / kBlockSize;
    if (catalogue.size > imageBlocks)
        return CatalogueRefusal("gives the disk " + Blocks(catalogue.size) + ", the image holds " +
                                std::to_string(imageBlocks));

    // Only the slot area after the header is parsed, and the reader is given the count from block
    // 0. It answers with the body, an optional tail entry and the number of entries it saw.
    const MicrodosCatalogueShape shape = rules.Shape();
    MicrodosCatalogue read = ReadMicrodosCatalogue(
        field(blocks, kMicrodosCatalogStart, static_cast<std::size_t>(kMicrodosSlots) * MicrodosEntry::kSize),
        catalogue.counted, shape);
    catalogue.body = std::move(read.body);
    catalogue.tail = read.tail;
    // WriteCatalogue always rebuilds word 030 from the body, so a disk whose count already
    // disagrees with its entries is refused here instead of being rewritten silently.
    if (read.seen != catalogue.counted)
        return CatalogueRefusal("holds " + std::to_string(read.seen) + " entries, block 0 counts " +
                                std::to_string(catalogue.counted));

    // end is the block after the last extent seen, and extents must come in ascending order from
    // firstData. For example, firstData 20 with extents of 5 blocks at 20 and 3 blocks at 25
    // leaves end at 28.
    std::int64_t end = catalogue.firstData;
    // The directory numbers seen so far, so that a second directory with the same number is
    // refused.
    std::set<std::uint8_t> directories;
    for (std::size_t slot = 0; slot < catalogue.body.size(); ++slot) {
        const MicrodosEntry& entry = catalogue.body[slot];
        const EntryRole role = shape.roleOf(entry);
        // A directory entry owns no blocks, so once its number is checked it takes no part in the
        // extent walk.
        if (role == EntryRole::kDirectory) {
            if (!directories.insert(rules.DirectoryNumber(entry)).second)
                return CatalogueRefusal("numbers two directories " + std::to_string(rules.DirectoryNumber(entry)));
            continue;
        }
        // An entry of zero blocks holds no place in the order, so its first block is not checked
        // against end.
        if (entry.blocks() == 0) continue;
        // An extent that starts before the previous one ends would overlap it, or the entries
        // would be out of order.
        if (entry.firstBlock() < end)
            return CatalogueRefusal("puts slot " + std::to_string(slot) + " at block " +
                                    std::to_string(entry.firstBlock()) + ", the extent before it ends at " +
                                    std::to_string(end));
        // Blocks no entry owns are never allocated, so a change may leave them as they are.
        if (entry.firstBlock() > end && !catalogue.gap)
            catalogue.gap = "a gap of " + Blocks(entry.firstBlock() - end) +
                            " (blocks that no entry owns) lies before slot " + std::to_string(slot);
        end = entry.firstBlock() + entry.blocks();
    }
    // The last extent may not run past the disk's size in blocks as the header gives it.
    if (end > catalogue.size)
        return CatalogueRefusal("runs to block " + std::to_string(end) + ", past the disk's " + Blocks(catalogue.size));
    // A tail entry, when there is one, must begin exactly where the extents end; its length is not
    // checked here.
    if (catalogue.tail && catalogue.tail->firstBlock() != end)
        return CatalogueRefusal("starts its tail at block " + std::to_string(catalogue.tail->firstBlock()) +
                                ", the extents end at " + std::to_string(end));
    // LargestFreeArea subtracts this end from size to get the room after the last extent.
    catalogue.end = end;
    // The rules work the used figure out from the checked catalogue. WriteCatalogue writes that
    // same figure, so a disk whose word 032 already differs is refused.
    if (const std::int64_t used = rules.UsedWord(catalogue); catalogue.used != used)
        return CatalogueRefusal("uses " + std::to_string(used) + " blocks, block 0 says " +
                                std::to_string(catalogue.used));
    return {};
}

// Copies the entry's raw bytes into its slot within the catalogue blocks; it answers putField's
// false when the slot does not fit.
bool PutEntry(MutableByteSpan blocks, std::size_t slot, const MicrodosEntry& entry) {
    return putField(blocks, SlotOffset(slot), entry.raw.size(), entry.raw);
}

// Writes the catalogue back: words 030 and 032 worked out from its entries, the
// slots through the tail, the fills; then its copy where the format keeps one.
bool WriteCatalogue(MutableByteSpan disk, const FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules,
                    PlanLines& plan) {
    // The same bounds check as ReadCatalogue, so a catalogue whose origin lies too near the
    // image's end is never written.
    const std::size_t start = CatalogueStart(catalogue);
    if (start > disk.size() || disk.size() - start < kCatalogueBytes) return false;
    const MutableByteSpan blocks = disk.subspan(start, kCatalogueBytes);
    const MicrodosCatalogueShape shape = rules.Shape();
    // The count is rebuilt from the body, counting only the roles the shape counts. Inserts and
    // removals therefore need not adjust word 030 by hand.
    std::int64_t counted = 0;
    for (const MicrodosEntry& entry : catalogue.body)
        if (CountedRole(shape, shape.roleOf(entry))) ++counted;
    // Writes one word, and adds a plan line such as "word 030: 4 -> 5" only when the value
    // changes.
    const auto putWord = [&](std::size_t offset, std::uint16_t before, std::int64_t after) {
        if (before != after)
            plan.push_back("word " + std::string(offset == kMicrodosEntryCountOffset ? "030" : "032") + ": " +
                           std::to_string(before) + " -> " + std::to_string(after));
        return putLe16(blocks, offset, static_cast<std::uint16_t>(after));
    };
    if (!putWord(kMicrodosEntryCountOffset, catalogue.counted, counted) ||
        !putWord(kMicrodosUsedWord, catalogue.used, rules.UsedWord(catalogue)))
        return false;

    // Body entries go to slots 0 onward and the tail takes the next slot. A body that grew or
    // shrank by one therefore shifts the tail with it.
    std::size_t slot = 0;
    for (; slot < catalogue.body.size(); ++slot)
        if (!PutEntry(blocks, slot, catalogue.body[slot])) return false;
    // The tail is written only while a slot is left for it; when the body fills every slot, the
    // tail is not written.
    if (catalogue.tail && slot < static_cast<std::size_t>(kMicrodosSlots) && !PutEntry(blocks, slot, *catalogue.tail))
        return false;
    // The fills are put after the slots, so a fill that overlaps a slot's bytes is what ends up
    // there.
    for (const CatalogueFill& fill : catalogue.fills)
        if (!putField(blocks, fill.offset, fill.bytes.size(), fill.bytes)) return false;

    // For formats that keep a copy, the catalogue blocks just written are duplicated into the
    // blocks that follow them.
    if (!rules.KeepsCatalogueCopy(catalogue)) return true;
    const std::size_t copyAt = start + kCatalogueBytes;
    if (copyAt > disk.size() || disk.size() - copyAt < kCatalogueBytes) return false;
    const MutableByteSpan copy = disk.subspan(copyAt, kCatalogueBytes);
    // The plan mentions the copy only when it differed from the catalogue; at origin 0 with the
    // catalogue in blocks 0-9, it names blocks 10-19.
    if (!std::equal(blocks.begin(), blocks.end(), copy.begin()))
        plan.push_back("blocks " + std::to_string(catalogue.origin + kMicrodosCatalogueBlocks) + "-" +
                       std::to_string(catalogue.origin + 2 * kMicrodosCatalogueBlocks - 1) +
                       ": the catalogue's copy rewritten");
    std::copy(blocks.begin(), blocks.end(), copy.begin());
    return true;
}

// A directory found by its path: its number, its path as the listing gives it,
// and the catalogue that holds its entries.
struct Directory {
    // Number 0 is the root of whichever catalogue is current; after a logical disk is entered, it
    // is that disk's root.
    std::uint8_t number = kRootDirectory;
    // The path is empty for the root, so a child's path is built as path + "/" + name: "" +
    // "/GAMES" gives "/GAMES".
    std::wstring path;
};

// The root has an empty path and is shown as "/".
std::string ShownDirectory(const Directory& directory) {
    return directory.path.empty() ? "/" : ShownName(directory.path);
}

// disk_ is a reference to the caller's vector, so every write lands there directly. Each method
// starts again from the vector's current bytes, not from state kept between calls.
class MicrodosFamilyEditor final : public DiskEditor {
public:
    MicrodosFamilyEditor(std::vector<std::uint8_t>& disk, std::unique_ptr<MicrodosFamilyRules> rules)
        : disk_(disk), rules_(std::move(rules)) {}

    EditResult AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) override;
    EditResult MakeDirectory(std::wstring_view path) override;
    EditResult Delete(std::wstring_view path) override;
    EditResult Move(std::wstring_view path, std::wstring_view intoDirectory, std::wstring_view newName) override;
    EditResult SetMark(std::wstring_view path, FileMark mark, bool on) override;
    std::optional<FoundEntry> Find(std::wstring_view path) override;
    EditResult Squeeze() override;

private:
    // The catalogue and what a path names in it: the directory that holds its
    // last name, that name, and the path as the listing gives it.
    struct Target {
        // The catalogue the parent directory lies in. After a logical disk on the path, this is
        // that disk's own catalogue, not the image's.
        FamilyCatalogue catalogue;
        Directory parent;
        std::wstring name;
        std::wstring path;
    };

    EntryRole RoleOf(const MicrodosEntry& entry) const { return rules_->Shape().roleOf(entry); }
    std::optional<std::size_t> FindEntry(const FamilyCatalogue& catalogue, std::uint8_t directory,
                                         std::wstring_view name) const;
    std::string FindDirectory(FamilyCatalogue& catalogue, const std::vector<std::wstring>& components,
                              std::size_t count, Directory& directory) const;
    std::string FindTarget(std::wstring_view path, const char* whenRoot, Target& target) const;
    std::string FindListed(std::wstring_view path, const char* whenRoot, Target& target, std::size_t& slot) const;
    std::string PutName(std::wstring_view name, bool directory, MicrodosEntry& entry) const;
    // Writes catalogue back and checks it reads as it must; keeps the plan when it does.
    EditResult Finish(const FamilyCatalogue& catalogue, EditResult result, PlanLines& plan);

    // A reference: the vector must outlive the editor.
    std::vector<std::uint8_t>& disk_;
    // Owned by the editor. It answers every format-specific question: the header, names,
    // placement, deletion, marks and the used figure.
    std::unique_ptr<MicrodosFamilyRules> rules_;
};

// The index in the body of the listed entry name in directory number directory.
// Free areas and bad-block entries are not listed by a path.
std::optional<std::size_t> MicrodosFamilyEditor::FindEntry(const FamilyCatalogue& catalogue, std::uint8_t directory,
                                                            std::wstring_view name) const {
    // A linear scan of the body in which the first match wins, so a name listed twice in one
    // directory finds the lower slot.
    for (std::size_t i = 0; i < catalogue.body.size(); ++i) {
        const MicrodosEntry& entry = catalogue.body[i];
        const EntryRole role = RoleOf(entry);
        // Entries the rules say no path names are skipped as well. They can never be found,
        // replaced, moved or deleted by path, and they never clash with a new name.
        if (role == EntryRole::kFree || role == EntryRole::kBad || !rules_->NamedByPath(entry)) continue;
        if (entry.dirNo() == directory && rules_->ListedName(entry) == name) return i;
    }
    return std::nullopt;
}

// The directory named by the first count components, or the refusal. A logical
// disk on the way opens its own catalogue where the format writes into one.
std::string MicrodosFamilyEditor::FindDirectory(FamilyCatalogue& catalogue, const std::vector<std::wstring>& components,
                                                std::size_t count, Directory& directory) const {
    // directory starts where the caller set it, normally the root, and each step goes one
    // component deeper: for /A/B with count 2, it visits /A and then /A/B.
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring path = directory.path + L"/" + components[i];
        const auto found = FindEntry(catalogue, directory.number, components[i]);
        if (!found) return ShownName(path) + " does not exist";
        // Copied rather than referenced, because catalogue is replaced below when a logical disk
        // is entered.
        const MicrodosEntry entry = catalogue.body[*found];
        const EntryRole role = RoleOf(entry);
        if (role == EntryRole::kLogicalDisk) {
            if (!rules_->WritesIntoLogicalDisks())
                return ShownName(path) + " is a logical disk: VOLCAT does not write into one";
            FamilyCatalogue inner;
            // The inner catalogue sits at the logical disk's first block, and it passes the same
            // checks as the image's own before it is used.
            if (std::string why = ReadCatalogue(disk_, entry.firstBlock(), *rules_, inner); !why.empty())
                return "logical disk " + ShownName(path) + ": " + why;
            catalogue = std::move(inner);
            // Inside a logical disk, numbering restarts at that disk's root.
            directory.number = kRootDirectory;
            directory.path = path;
            continue;
        }
        if (role != EntryRole::kDirectory) return ShownName(path) + " is not a directory";
        // A directory numbered 0 would hold the root's own entries.
        const std::uint8_t number = rules_->DirectoryNumber(entry);
        if (number == kRootDirectory) return ShownName(path) + " has the root's number 0";
        directory.number = number;
        directory.path = path;
    }
    return {};
}

// Reads the catalogue and finds the directory path's last name is in; the root
// itself is refused with whenRoot.
std::string MicrodosFamilyEditor::FindTarget(std::wstring_view path, const char* whenRoot, Target& target) const {
    // The path always starts from the image's catalogue at origin 0; FindDirectory may switch the
    // target to a logical disk's catalogue.
    if (std::string why = ReadCatalogue(disk_, 0, *rules_, target.catalogue); !why.empty()) return why;
    const std::vector<std::wstring> components = PathComponents(path);
    // An empty path names the root, which has no parent to look in.
    if (components.empty()) return whenRoot;
    // Every component but the last is walked, and the last is left as the name to act on.
    if (std::string why = FindDirectory(target.catalogue, components, components.size() - 1, target.parent);
        !why.empty())
        return why;
    target.name = components.back();
    target.path = target.parent.path + L"/" + target.name;
    return {};
}

// Reads the catalogue and finds the entry path names in it: its slot in the body.
std::string MicrodosFamilyEditor::FindListed(std::wstring_view path, const char* whenRoot, Target& target,
                                             std::size_t& slot) const {
    if (std::string why = FindTarget(path, whenRoot, target); !why.empty()) return why;
    const auto found = FindEntry(target.catalogue, target.parent.number, target.name);
    if (!found) return ShownName(target.path) + " does not exist";
    slot = *found;
    return {};
}

// Puts name into entry's name field as the DOS keeps it (a directory's after the
// 0177 marker where it has one), or answers why it does not fit: only a name that
// lists back as itself is written, never one cut or changed.
std::string MicrodosFamilyEditor::PutName(std::wstring_view name, bool directory, MicrodosEntry& entry) const {
    // Only a directory, and only in formats that mark directory names, takes the marker byte and
    // the directory name width.
    const bool marked = directory && rules_->MarksDirectoryNames();
    const std::size_t width = marked ? MicrodosEntry::kDirectoryNameWidth : MicrodosEntry::kNameWidth;
    const std::string what = "name " + QuotedName(name);
    if (name.empty()) return "an empty name does not fit";
    if (std::string why = ControlCharacterRefusal(name); !why.empty()) return why;
    if (name == L"." || name == L"..") return what + " does not fit: it names a host folder";
    // The length is counted in characters before encoding: where width is 8, a nine-character name
    // is refused.
    if (name.size() > width)
        return what + " does not fit: " + rules_->DosName() + " " + (directory ? "directory names" : "names") +
               " are at most " + std::to_string(width) + " characters";
    for (const wchar_t c : name) {
        if (c == L'/') return what + " does not fit: \"/\" separates the names of a path";
        // Each character needs a BK code; they are checked one at a time, so the refusal names the
        // first one without.
        if (!BkCode(c))
            return what + " does not fit: " + QuotedName(std::wstring_view(&c, 1)) + " is not a BK character";
    }
    // A view into the entry's own bytes, so the encoding below writes straight into the entry.
    std::span<std::uint8_t> nameBytes = entry.nameBytes();
    if (marked) {
        nameBytes[0] = kDirectoryNameMarker;
        // The name is encoded into the bytes after the marker.
        EncodeBkText(name, width, nameBytes.subspan(1));
    } else {
        EncodeBkText(name, width, nameBytes);
        // A file name whose encoding begins with the directory marker would read back as a
        // directory, so it is refused where the format marks directories.
        if (entry.HasDirectoryMarker() && rules_->MarksDirectoryNames())
            return what + " does not fit: a first \"\u25A0\" marks a directory";
    }
    // The encoded bytes are decoded with the same ListedName the listing uses. This catches any
    // name the checks above let through whose encoding would read back differently.
    const std::wstring listed = rules_->ListedName(entry);
    if (listed != name) return what + " does not fit: " + rules_->DosName() + " would list it as " + QuotedName(listed);
    return {};
}

EditResult MicrodosFamilyEditor::Finish(const FamilyCatalogue& catalogue, EditResult result, PlanLines& plan) {
    // The write goes straight into disk_. When the reread below refuses, those bytes are already
    // changed, but no plan line has been noted.
    if (!WriteCatalogue(disk_, catalogue, *rules_, plan))
        return EditResult::Refusal("the catalogue does not fit in the image");
    // The written catalogue must pass every check the change relied on.
    FamilyCatalogue written;
    // The catalogue is reread at its own origin, so a logical disk's catalogue is checked where it
    // was written.
    const std::string fault = ReadCatalogue(disk_, catalogue.origin, *rules_, written);
    if (!fault.empty()) return EditResult::Refusal("the change would leave a fault: " + fault);
    // Plan lines reach Note only here, after the reread passes, so a refused change notes nothing
    // through Finish.
    for (std::string& line : plan) Note(std::move(line));
    return result;
}

EditResult MicrodosFamilyEditor::AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) {
    FamilyCatalogue catalogue;
    if (std::string why = ReadCatalogue(disk_, 0, *rules_, catalogue); !why.empty()) return EditResult::Refusal(why);
    MicrodosEntry entry;
    // The name goes into a fresh entry before the directory is looked for; the entry's other
    // fields are set once the file is placed.
    if (std::string why = PutName(file.name, false, entry); !why.empty()) return EditResult::Refusal(why);
    // The size limit is checked before any extent is looked for, so a file that is too large never
    // reaches the rules' placement.
    if (file.data.size() > kMostFileBytes)
        return EditResult::Refusal("the file holds " + std::to_string(file.data.size()) + " bytes: an " +
                                   rules_->DosName() + " entry keeps at most " + std::to_string(kMostFileBytes));
    std::uint8_t status = 0;
    // The rules turn the protect flag into a status byte, or answer why the format cannot take it.
    if (std::string why = rules_->NewFileStatus(file.protect, status); !why.empty()) return EditResult::Refusal(why);
    const std::vector<std::wstring> components = PathComponents(directoryPath);
    Directory directory;
    // Every component is walked here, because directoryPath names the directory itself and not a
    // file in it.
    if (std::string why = FindDirectory(catalogue, components, components.size(), directory); !why.empty())
        return EditResult::Refusal(why);

    const std::wstring path = directory.path + L"/" + file.name;
    PlanLines plan;
    std::uint16_t keptAddress = kDefaultLoadAddress;
    // An existing entry of the same name decides the outcome: a directory, a logical disk or a
    // protected file refuses, and a plain file is replaced only with overwrite.
    if (const auto found = FindEntry(catalogue, directory.number, file.name)) {
        const MicrodosEntry old = catalogue.body[*found];
        const EntryRole role = RoleOf(old);
        if (role == EntryRole::kDirectory) return EditResult::Refusal(ShownName(path) + " is a directory");
        if (role == EntryRole::kLogicalDisk)
            return EditResult::Refusal(ShownName(path) + " is a logical disk: VOLCAT leaves logical disks as they are");
        if (rules_->IsProtected(old)) return EditResult::Refusal(ShownName(path) + " is protected", path);
        if (!overwrite) return EditResult::Refusal(ShownName(path) + " exists (--overwrite replaces it)", path);
        // A file replaced keeps its load address unless another is given.
        keptAddress = old.address();
        // The replaced file is freed in the catalogue before the new entry is placed, so the
        // placement sees the catalogue as it stands without it.
        if (std::string why = rules_->FreeReplacedFile(catalogue, *found, path, plan); !why.empty())
            return EditResult::Refusal(why, path);
    }

    // Narrowing to 16 bits holds, because the size was bounded above by kMostFileBytes.
    const auto blocks = static_cast<std::uint16_t>(BlocksFor(static_cast<std::int32_t>(file.data.size())));
    const std::uint16_t address = file.loadAddress.value_or(keptAddress);
    // kMostFileBytes is 127 × 512 = 65024 bytes, which is below 65536, so the length fits the word
    // without wrapping.
    const auto length = static_cast<std::uint16_t>(file.data.size());
    entry.setStatus(status);
    entry.setDirNo(directory.number);
    entry.setBlocks(blocks);
    entry.setAddress(address);
    entry.setLengthLow(length);
    std::size_t slot = 0;
    // placed marks where PlaceFile's own lines begin. The slot line goes before them, but after
    // any lines from freeing a replaced file.
    const std::size_t placed = plan.size();
    if (std::string why = rules_->PlaceFile(catalogue, entry, file.name, slot, plan); !why.empty())
        return EditResult::Refusal(why);
    // Read back from the body, since PlaceFile chooses the slot and the first block.
    const MicrodosEntry& written = catalogue.body[slot];
    plan.insert(plan.begin() + static_cast<std::ptrdiff_t>(placed),
                "slot " + std::to_string(slot) + ": file " + ShownName(file.name) + " in " + ShownDirectory(directory) +
                    ", " + BlockRange(written.firstBlock(), written.blocks()) + ", address " + OctalWord(address) +
                    ", length " + OctalWord(length) + (file.protect ? ", protected" : ""));
    // Only the blocks the data needs are written, the rest of the last one zero: a
    // spare block a DOS gives the file keeps what it held.
    if (!putField(disk_, static_cast<std::size_t>(written.firstBlock()) * kBlockSize,
                  static_cast<std::size_t>(blocks) * kBlockSize, file.data))
        return EditResult::Refusal("the file's blocks lie past the image's end");

    EditResult result;
    result.path = path;
    result.listedLength = length;
    result.listedLoadAddress = address;
    return Finish(catalogue, std::move(result), plan);
}

EditResult MicrodosFamilyEditor::MakeDirectory(std::wstring_view path) {
    Target target;
    if (std::string why = FindTarget(path, "the root exists already", target); !why.empty())
        return EditResult::Refusal(why);
    FamilyCatalogue& catalogue = target.catalogue;
    MicrodosEntry entry;
    // The name is checked at the directory width, with the marker where the format uses one,
    // before any clash is looked for.
    if (std::string why = PutName(target.name, true, entry); !why.empty()) return EditResult::Refusal(why);
    // Any listed entry of that name in the parent, whether a file or a directory, blocks the new
    // directory.
    if (FindEntry(catalogue, target.parent.number, target.name))
        return EditResult::Refusal(ShownName(target.path) + " exists");
    // Only the parent's number is set here. The number and first block shown in the plan are the
    // ones PlaceDirectory leaves in the slot.
    entry.setDirNo(target.parent.number);

    PlanLines plan;
    std::size_t slot = 0;
    if (std::string why = rules_->PlaceDirectory(catalogue, entry, slot, plan); !why.empty())
        return EditResult::Refusal(why);
    const MicrodosEntry& made = catalogue.body[slot];
    // Inserted at the front, so the slot line heads the plan ahead of the rules' own lines.
    plan.insert(plan.begin(), "slot " + std::to_string(slot) + ": directory " + ShownName(target.name) + " in " +
                                  ShownDirectory(target.parent) + ", number " +
                                  std::to_string(rules_->DirectoryNumber(made)) + ", first block " +
                                  std::to_string(made.firstBlock()));
    EditResult result;
    result.path = target.path;
    return Finish(catalogue, std::move(result), plan);
}

EditResult MicrodosFamilyEditor::Delete(std::wstring_view path) {
    Target target;
    if (std::string why = FindTarget(path, "the root cannot be deleted", target); !why.empty())
        return EditResult::Refusal(why);
    FamilyCatalogue& catalogue = target.catalogue;
    const std::wstring& fullPath = target.path;
    const auto found = FindEntry(catalogue, target.parent.number, target.name);
    if (!found) return EditResult::Refusal(ShownName(fullPath) + " does not exist");
    const MicrodosEntry entry = catalogue.body[*found];
    const EntryRole role = RoleOf(entry);

    PlanLines plan;
    std::string why;
    EditResult result;
    // Only where the rules move a deleted directory's entries to its parent are those entries
    // checked for clashes, and that happens before anything is changed.
    if (role == EntryRole::kDirectory && rules_->DeleteMovesEntriesToParent()) {
        // The entries it holds go to its parent: none may take a name in use there.
        for (std::size_t i = 0; i < catalogue.body.size(); ++i) {
            const MicrodosEntry& held = catalogue.body[i];
            const EntryRole heldRole = RoleOf(held);
            // Skips the directory's own slot, free and bad entries, entries no path names, and
            // anything not directly inside it; deeper entries keep their own directory numbers.
            if (i == *found || heldRole == EntryRole::kFree || heldRole == EntryRole::kBad || !rules_->NamedByPath(held) ||
                held.dirNo() != rules_->DirectoryNumber(entry))
                continue;
            const std::wstring name = rules_->ListedName(held);
            const std::wstring moved = target.parent.path + L"/" + name;
            // One clash refuses the whole delete: deleting /A while it holds X, with / holding X
            // too, is refused.
            if (FindEntry(catalogue, target.parent.number, name))
                return EditResult::Refusal(ShownName(fullPath) + " is not deleted: its entry " + QuotedName(name) +
                                           " would go to its parent, which holds " + ShownName(moved) + " already");
            // Each moved entry is recorded from its old path to its new one, e.g. /A/X -> /X when
            // the parent is the root.
            result.moved.emplace_back(fullPath + L"/" + name, moved);
        }
    }
    if (role == EntryRole::kLogicalDisk) {
        why = ShownName(fullPath) + " is a logical disk: VOLCAT leaves logical disks as they are";
    } else if (role == EntryRole::kDirectory) {
        // Checked here as well, because this directory was reached through FindEntry and
        // FindDirectory refuses number 0 only along the way.
        if (rules_->DirectoryNumber(entry) == kRootDirectory) return EditResult::Refusal(ShownName(fullPath) + " has the root's number 0");
        why = rules_->DeleteDirectory(catalogue, *found, fullPath, plan);
    } else if (rules_->IsProtected(entry)) {
        why = ShownName(fullPath) + " is protected";
    } else {
        why = rules_->DeleteFile(catalogue, *found, fullPath, plan);
    }
    if (!why.empty()) return EditResult::Refusal(why);
    result.path = fullPath;
    return Finish(catalogue, std::move(result), plan);
}

EditResult MicrodosFamilyEditor::Move(std::wstring_view path, std::wstring_view intoDirectory,
                                      std::wstring_view newName) {
    Target target;
    std::size_t found = 0;
    if (std::string why = FindListed(path, "the root cannot be moved", target, found); !why.empty())
        return EditResult::Refusal(why);
    FamilyCatalogue& catalogue = target.catalogue;
    // A copy: the changed entry is built from it, and catalogue.body[found] is overwritten only
    // after every check passes.
    const MicrodosEntry entry = catalogue.body[found];
    const EntryRole role = RoleOf(entry);
    if (role == EntryRole::kLogicalDisk)
        return EditResult::Refusal(ShownName(target.path) + " is a logical disk: VOLCAT leaves logical disks as they are");

    // The directory it goes to, found on the disk that holds the entry.
    FamilyCatalogue into;
    Directory destination;
    // A separate read from the image's root, because FindListed may have switched target.catalogue
    // to a logical disk's catalogue.
    if (std::string why = ReadCatalogue(disk_, 0, *rules_, into); !why.empty()) return EditResult::Refusal(why);
    const std::vector<std::wstring> components = PathComponents(intoDirectory);
    if (std::string why = FindDirectory(into, components, components.size(), destination); !why.empty())
        return EditResult::Refusal(why);
    // The two origins show which disk each path ended on. An entry inside a logical disk moves
    // only within that disk, and an entry on the image only within the image.
    if (into.origin != catalogue.origin)
        return EditResult::Refusal(ShownName(target.path) + " cannot go to " + ShownDirectory(destination) +
                                   ": an entry moves only within its own disk");
    // The directory numbers are compared within one catalogue, which the origin check above
    // ensures.
    const bool otherDirectory = destination.number != target.parent.number;
    const std::wstring moved = destination.path + L"/" + std::wstring(newName);
    // The same directory with the same name would change nothing, so the move is refused instead
    // of written.
    if (!otherDirectory && newName == target.name)
        return EditResult::Refusal(ShownName(target.path) + " has that name in that directory already: nothing to change");
    // The paths are compared with a trailing "/", so /AB is not taken as lying below /A.
    if (role == EntryRole::kDirectory && (destination.path == target.path || destination.path.starts_with(target.path + L"/")))
        return EditResult::Refusal(ShownName(target.path) + " cannot go into itself or a directory below it");

    MicrodosEntry changed = entry;
    PlanLines plan;
    if (newName != target.name) {
        // The rules are asked about a rename and about a move separately, so either one can be
        // refused on its own.
        if (std::string why = rules_->RenameRefusal(entry); !why.empty())
            return EditResult::Refusal(ShownName(target.path) + ": " + why, target.path);
        // The whole field is written anew: what the old name left after the new one goes.
        std::ranges::fill(changed.nameBytes(), static_cast<std::uint8_t>(' '));
        if (std::string why = PutName(newName, role == EntryRole::kDirectory, changed); !why.empty())
            return EditResult::Refusal(why);
        // The role is read again from the renamed entry, and a new name that would make it read as
        // another kind of entry is refused.
        if (RoleOf(changed) != role)
            return EditResult::Refusal("name " + QuotedName(newName) + " does not fit: " + rules_->DosName() +
                                       " would read the entry as something else");
        plan.push_back("slot " + std::to_string(found) + ": " + ShownName(target.path) + " renamed " +
                       QuotedName(newName));
    }
    // The directory number alone says where an entry lies, so a move changes that one field and
    // the entry's blocks stay where they are.
    if (otherDirectory) {
        if (std::string why = rules_->MoveRefusal(entry); !why.empty())
            return EditResult::Refusal(ShownName(target.path) + ": " + why, target.path);
        changed.setDirNo(destination.number);
        plan.push_back("slot " + std::to_string(found) + ": " + ShownName(target.path) + " moved to " +
                       ShownDirectory(destination) + ", directory number " + std::to_string(entry.dirNo()) + " -> " +
                       std::to_string(destination.number));
    }
    // The clash check runs once both changes are known. The entry itself cannot match, because its
    // old name or old directory number still stands in the body.
    if (FindEntry(catalogue, destination.number, newName))
        return EditResult::Refusal(ShownName(moved) + " exists", moved);
    // Only here is the body changed, so every refusal above leaves the catalogue and disk_ as they
    // were.
    catalogue.body[found] = changed;

    EditResult result;
    result.path = moved;
    result.moved.emplace_back(target.path, moved);
    return Finish(catalogue, std::move(result), plan);
}

EditResult MicrodosFamilyEditor::SetMark(std::wstring_view path, FileMark mark, bool on) {
    Target target;
    std::size_t found = 0;
    if (std::string why = FindListed(path, "the root is no file", target, found); !why.empty())
        return EditResult::Refusal(why);
    FamilyCatalogue& catalogue = target.catalogue;
    MicrodosEntry& entry = catalogue.body[found];
    const EntryRole role = RoleOf(entry);
    if (role != EntryRole::kFile)
        return EditResult::Refusal(ShownName(target.path) + " is " +
                                   (role == EntryRole::kDirectory ? "a directory" : "a logical disk") +
                                   ": only a file carries a mark");
    std::uint8_t status = entry.status();
    // status starts as the entry's own value, and the rules answer the new value or why it cannot
    // change; ProtectKeyStatus is one such answer.
    if (std::string why = rules_->MarkedStatus(entry, mark, on, status); !why.empty())
        return EditResult::Refusal(ShownName(target.path) + ": " + why, target.path);
    const char* what = mark == FileMark::kProtected ? "protected" : "hidden";
    EditResult result;
    result.path = target.path;
    // The old and new status bytes are compared, rather than the mark that was asked for, so
    // setting a mark that is already set writes nothing.
    if (status == entry.status()) {
        // Nothing is written: the copy of the catalogue stays as it was too.
        Note("slot " + std::to_string(found) + ": " + ShownName(target.path) + (on ? " is " : " is not ") + what +
             " already, nothing changes");
        return result;
    }
    PlanLines plan;
    // The first three characters of OctalWord's text are dropped when the status byte is shown.
    plan.push_back("slot " + std::to_string(found) + ": " + ShownName(target.path) + (on ? " " : " not ") + what +
                   ", status " + OctalWord(entry.status()).substr(3) + " -> " + OctalWord(status).substr(3));
    entry.setStatus(status);
    return Finish(catalogue, std::move(result), plan);
}

// The root is answered without reading the catalogue. For any other path, any refusal on the way
// answers nullopt and its reason is dropped.
std::optional<FoundEntry> MicrodosFamilyEditor::Find(std::wstring_view path) {
    if (PathComponents(path).empty()) return FoundEntry{L"/", true};
    Target target;
    std::size_t found = 0;
    if (!FindListed(path, "", target, found).empty()) return std::nullopt;
    const EntryRole role = RoleOf(target.catalogue.body[found]);
    // A logical disk counts as a directory for callers, because a path can go through it.
    return FoundEntry{target.path, role == EntryRole::kDirectory || role == EntryRole::kLogicalDisk};
}

EditResult MicrodosFamilyEditor::Squeeze() {
    FamilyCatalogue catalogue;
    if (std::string why = ReadCatalogue(disk_, 0, *rules_, catalogue); !why.empty()) return EditResult::Refusal(why);
    PlanLines plan;
    bool changed = false;
    // SqueezeCatalogue reports through changed whether it altered anything, and its plan may hold
    // lines either way.
    if (std::string why = SqueezeCatalogue(disk_, catalogue, *rules_, plan, changed); !why.empty())
        return EditResult::Refusal(why);
    EditResult result;
    result.path = L"/";
    // When nothing changed, the plan is noted as it is and Finish is skipped, so the catalogue and
    // its copy are not rewritten.
    if (!changed) {
        for (std::string& line : plan) Note(std::move(line));
        return result;
    }
    return Finish(catalogue, std::move(result), plan);
}

}  // namespace

// These base rules refuse every rename, whatever the entry, and DosName names the format in the
// message.
std::string MicrodosFamilyRules::RenameRefusal(const MicrodosEntry&) const {
    return std::string(DosName()) + " cannot rename an entry: not observed";
}

// These base rules likewise refuse every move to another directory.
std::string MicrodosFamilyRules::MoveRefusal(const MicrodosEntry&) const {
    return std::string(DosName()) + " cannot move an entry to another directory: not observed";
}

// For a format whose only mark is a protect key. Only status 0 and protectedStatus are handled,
// and any other status is refused; turning the mark on gives protectedStatus and turning it off
// gives 0.
std::string ProtectKeyStatus(const char* dos, const MicrodosEntry& file, FileMark mark, bool on,
                             std::uint8_t protectedStatus, std::uint8_t& status) {
    if (mark != FileMark::kProtected) return std::string(dos) + " has no hidden mark";
    if (file.status() != 0 && file.status() != protectedStatus)
        return "status " + OctalWord(file.status()).substr(3) + ": how " + dos +
               "'s protect key changes such a file was not observed";
    status = on ? protectedStatus : 0;
    return {};
}

// These base rules refuse every mark, protected or hidden.
std::string MicrodosFamilyRules::MarkedStatus(const MicrodosEntry&, FileMark mark, bool, std::uint8_t&) const {
    return std::string(DosName()) + " cannot mark a file " + (mark == FileMark::kProtected ? "protected" : "hidden") +
           ": not observed";
}

// The marker byte alone decides whether the name is read as a directory's; a format that does not
// mark directory names always reads it as a file name.
std::wstring MicrodosFamilyRules::ListedName(const MicrodosEntry& entry) const {
    std::wstring name;
    if (MarksDirectoryNames() && entry.HasDirectoryMarker())
        entry.AssignMarkedDirectoryName(name);
    else
        entry.AssignFileName(name);
    return name;
}

// The editor takes ownership of the rules and keeps a reference to disk, which must outlive the
// editor.
std::unique_ptr<DiskEditor> CreateMicrodosFamilyEditor(std::vector<std::uint8_t>& disk,
                                                       std::unique_ptr<MicrodosFamilyRules> rules) {
    return std::make_unique<MicrodosFamilyEditor>(disk, std::move(rules));
}

// Slot 0 starts at kMicrodosCatalogStart within the catalogue blocks, and each further slot lies
// one entry size further on.
std::size_t SlotOffset(std::size_t slot) { return kMicrodosCatalogStart + slot * MicrodosEntry::kSize; }

// Blocks(1) gives "1 block", and Blocks(0) gives "0 blocks".
std::string Blocks(std::int64_t count) { return std::to_string(count) + (count == 1 ? " block" : " blocks"); }

// BlockRange(20, 3) gives "blocks 20-22 (3)"; a zero count names only the block where the range
// would start.
std::string BlockRange(std::int64_t first, std::int64_t count) {
    if (count == 0) return "no block (at " + std::to_string(first) + ")";
    if (count == 1) return "block " + std::to_string(first) + " (1)";
    return "blocks " + std::to_string(first) + "-" + std::to_string(first + count - 1) + " (" + std::to_string(count) +
           ")";
}

// True when any entry other than slot except, and not free, carries this directory number. Unlike
// FindEntry, it also counts bad entries and entries no path names.
bool HoldsEntries(const FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules, std::uint8_t number,
                  std::size_t except) {
    const EntryRoleOf roleOf = rules.Shape().roleOf;
    for (std::size_t i = 0; i < catalogue.body.size(); ++i) {
        const MicrodosEntry& other = catalogue.body[i];
        if (i != except && roleOf(other) != EntryRole::kFree && other.dirNo() == number) return true;
    }
    return false;
}

// The plan line counts slots as they stood before the insert: inserting at slot 2 among 5 entries
// moves slots 2-4 and the tail, and inserting at slot 5 moves only the tail.
void InsertEntry(FamilyCatalogue& catalogue, std::size_t slot, const MicrodosEntry& entry, PlanLines& plan) {
    const std::size_t later = catalogue.body.size();
    catalogue.body.insert(catalogue.body.begin() + static_cast<std::ptrdiff_t>(slot), entry);
    plan.push_back(slot < later ? "slots " + std::to_string(slot) + "-" + std::to_string(later - 1) +
                                      " and the tail move down one slot"
                                : "the tail moves down one slot");
}

// Counted after the erase: removing slot 2 of 5 leaves 4 entries, and the plan line reads "slots
// 3-4", naming the old slots that move up.
void RemoveEntry(FamilyCatalogue& catalogue, std::size_t slot, PlanLines& plan) {
    catalogue.body.erase(catalogue.body.begin() + static_cast<std::ptrdiff_t>(slot));
    const std::size_t later = catalogue.body.size();
    plan.push_back(slot < later ? "slots " + std::to_string(slot + 1) + "-" + std::to_string(later) +
                                      " and the tail move up one slot"
                                : "the tail moves up one slot");
}

// Compares the room after the last extent, size minus end and never below 0, with each free
// entry's blocks; blocks in a gap that no entry owns are not counted. For example, size 800, end
// 700 and a free area of 150 give 150.
std::int64_t LargestFreeArea(const FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules) {
    std::int64_t largest = std::max<std::int64_t>(catalogue.size - catalogue.end, 0);
    const EntryRoleOf roleOf = rules.Shape().roleOf;
    for (const MicrodosEntry& area : catalogue.body)
        if (roleOf(area) == EntryRole::kFree) largest = std::max<std::int64_t>(largest, area.blocks());
    return largest;
}

}  // namespace volcat
