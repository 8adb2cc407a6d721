#include "write/Csidos3Editor.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"
#include "image/CatalogItem.h"
#include "readers/CFlpCsidos3.h"

namespace volcat {

namespace {

// CSIDOS 3.30 changes its catalogue in place: slots never move. A file takes the
// first free area (254) or deleted file (255) in slot order that holds it; a
// directory takes the first status-0 slot, the catalogue's end.
constexpr std::int64_t kBlankBlocks = 1600;
constexpr std::uint8_t kHeaderMarkerOffset = 4;
constexpr std::uint16_t kHeaderMarker = 0123123;
constexpr std::uint16_t kDefaultLoadAddress = 01000;
// A file of 128 blocks or more keeps its length in blocks.
constexpr std::int64_t kBlocksCountedFrom = 128;
constexpr std::uint8_t kRootDirectory = 0;
// Status = directory + 1 up to 200: directories 0 to 199 can hold entries.
constexpr int kMostDirectoryNumber = kCsidos3LastDirectoryStatus - 1;
// 200 slots without an end marker read as a damaged catalogue: one stays free.
constexpr int kMostUsedSlots = kCsidos3Slots - 1;

struct Slot {
    Csidos3Entry entry;
    CatalogItem item;
};

// The catalogue as every reading takes it, with each slot's listed item.
struct Catalogue {
    std::int64_t size = 0;
    std::vector<Slot> slots;
};

std::size_t SlotOffset(int slot) { return static_cast<std::size_t>(kCsidos3CatalogueStart) + Csidos3SlotOffset(slot); }

std::string Blocks(std::int64_t count) { return std::to_string(count) + (count == 1 ? " block" : " blocks"); }

std::string BlockRange(std::int64_t first, std::int64_t count) {
    if (count == 1) return "block " + std::to_string(first) + " (1)";
    return "blocks " + std::to_string(first) + "-" + std::to_string(first + count - 1) + " (" + std::to_string(count) +
           ")";
}

std::string OctalByte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%#o", static_cast<unsigned>(byte));
    return text;
}

std::string CatalogueRefusal(const std::string& what) { return "the catalogue " + what + ": refused"; }

// An entry that names something on the disk: a file or directory as listed.
bool IsLive(const Slot& slot) {
    return slot.entry.IsListed() && !(slot.item.attributes & (ATTR_FREE | ATTR_BAD));
}
bool IsLiveDirectory(const Slot& slot) { return IsLive(slot) && slot.item.kind == KIND_DIR; }
// Room a file may take: a free area or a deleted file with blocks.
bool IsHole(const Slot& slot) { return slot.entry.IsRoom() && slot.entry.Blocks() > 0; }

// Reads and checks what every change relies on: the catalogue within the image
// and ended by a status-0 slot, the disk's size, the files, free areas and deleted
// files covering the data blocks exactly once, and one directory to a number.
std::string ReadCatalogue(ByteSpan disk, Catalogue& catalogue) {
    const std::size_t catalogueEnd = static_cast<std::size_t>(kCsidos3CatalogueStart) + kCsidos3CatalogueBytes;
    if (disk.size() < catalogueEnd)
        return "the image holds " + std::to_string(disk.size()) + " bytes, less than the catalogue's blocks 2-9";
    for (int marker = 0; marker < 3; ++marker)
        if (le16(disk, kCsidos3CatalogueStart + kHeaderMarkerOffset + 2 * marker) != kHeaderMarker)
            return "block 2 lacks CSIDOS3's marks 0123123";
    const Csidos3Catalogue read =
        ReadCsidos3Catalogue(field(disk, kCsidos3CatalogueStart, kCsidos3CatalogueBytes));
    if (!read.ended)
        return CatalogueRefusal("has no end: all " + std::to_string(kCsidos3Slots) + " slots are in use");
    catalogue.size = read.diskSize.value_or(0);
    const std::int64_t imageBlocks = static_cast<std::int64_t>(disk.size()) / kBlockSize;
    if (catalogue.size <= kCsidos3FirstDataBlock || catalogue.size > imageBlocks)
        return CatalogueRefusal("gives the disk " + Blocks(catalogue.size) + ", the image holds " +
                                std::to_string(imageBlocks));
    std::vector<std::pair<std::int64_t, std::int64_t>> extents;
    std::set<std::int32_t> numbers;
    for (const Csidos3Entry& entry : read.slots) {
        catalogue.slots.push_back({entry, Csidos3Item(entry)});
        const Slot& slot = catalogue.slots.back();
        if (IsLiveDirectory(slot) && !numbers.insert(slot.item.dirNumber).second)
            return CatalogueRefusal("numbers two directories " + std::to_string(slot.item.dirNumber));
        if (entry.status() != kCsidos3NotListed && entry.Blocks() > 0)
            extents.emplace_back(entry.firstBlock(), entry.Blocks());
    }
    std::sort(extents.begin(), extents.end());
    std::int64_t end = kCsidos3FirstDataBlock;
    std::size_t covering = 0;
    for (; covering < extents.size() && extents[covering].first == end; ++covering)
        end = extents[covering].first + extents[covering].second;
    // Every extent takes its turn: none overlaps, leaves a gap or lies past the disk.
    if (end != catalogue.size || covering != extents.size())
        return CatalogueRefusal("does not cover blocks " + std::to_string(kCsidos3FirstDataBlock) + "-" +
                                std::to_string(catalogue.size - 1) + " exactly once with its files and free areas");
    return {};
}

// The listed entry name in directory number directory.
std::optional<std::size_t> FindEntry(const Catalogue& catalogue, std::int32_t directory, std::wstring_view name) {
    for (std::size_t i = 0; i < catalogue.slots.size(); ++i) {
        const Slot& slot = catalogue.slots[i];
        if (IsLive(slot) && slot.item.parentDir == directory && slot.item.name == name) return i;
    }
    return std::nullopt;
}

// Letters folded to lower case, Latin and Cyrillic: whether CSIDOS tells "A.BIN"
// from "a.bin" was not observed.
std::wstring Folded(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 040);
        else if (c >= 0x410 && c <= 0x42F) c = static_cast<wchar_t>(c + 040);
        else if (c == 0x401) c = 0x451;
    }
    return folded;
}

// Another live entry of directory whose name differs from name only in letter case.
std::optional<std::size_t> FindOtherCase(const Catalogue& catalogue, std::int32_t directory, std::wstring_view name) {
    const std::wstring folded = Folded(name);
    for (std::size_t i = 0; i < catalogue.slots.size(); ++i) {
        const Slot& slot = catalogue.slots[i];
        if (IsLive(slot) && slot.item.parentDir == directory && slot.item.name != name && Folded(slot.item.name) == folded)
            return i;
    }
    return std::nullopt;
}

struct Directory {
    std::int32_t number = kRootDirectory;
    std::wstring path;
};

std::string ShownDirectory(const Directory& directory) { return directory.path.empty() ? "/" : ShownName(directory.path); }

// The directory named by the first count components, or the refusal.
std::string FindDirectory(const Catalogue& catalogue, const std::vector<std::wstring>& components, std::size_t count,
                          Directory& directory) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::wstring path = directory.path + L"/" + components[i];
        const auto found = FindEntry(catalogue, directory.number, components[i]);
        if (!found) return ShownName(path) + " does not exist";
        const CatalogItem& item = catalogue.slots[*found].item;
        if (item.kind != KIND_DIR) return ShownName(path) + " is not a directory";
        // Number 0 would hold the root's own entries; past 199 a status cannot name it.
        if (item.dirNumber <= kRootDirectory || item.dirNumber > kMostDirectoryNumber)
            return ShownName(path) + " has the number " + std::to_string(item.dirNumber) +
                   ", which no entry's status can name";
        directory.number = item.dirNumber;
        directory.path = path;
    }
    return {};
}

std::string CheckCharacters(std::wstring_view name) {
    const std::string what = "name " + QuotedName(name);
    if (name.empty()) return "an empty name does not fit";
    if (std::string why = ControlCharacterRefusal(name); !why.empty()) return why;
    if (name == L"." || name == L"..") return what + " does not fit: it names a host folder";
    for (const wchar_t c : name) {
        if (c == L'/') return what + " does not fit: \"/\" separates the names of a path";
        if (!BkCode(c)) return what + " does not fit: " + QuotedName(std::wstring_view(&c, 1)) + " is not a BK character";
    }
    return {};
}

// Puts a file's name into entry as CSIDOS keeps it, 8 + 3 padded with spaces, or
// answers why it does not fit: only a name that lists back as itself is written.
std::string PutFileName(std::wstring_view name, Csidos3Entry& entry) {
    if (std::string why = CheckCharacters(name); !why.empty()) return why;
    const std::string what = "name " + QuotedName(name);
    const std::size_t dot = name.rfind(L'.');
    const std::wstring_view base = dot == std::wstring_view::npos ? name : name.substr(0, dot);
    const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
    if (base.size() > Csidos3Entry::kFileNameWidth || extension.size() > Csidos3Entry::kExtensionWidth)
        return what + " does not fit: CSIDOS3 names are 8 characters and an extension of 3";
    EncodeBkText(base, Csidos3Entry::kFileNameWidth,
                 std::span(entry.raw).subspan(Csidos3Entry::kName, Csidos3Entry::kFileNameWidth));
    EncodeBkText(extension, Csidos3Entry::kExtensionWidth,
                 std::span(entry.raw).subspan(Csidos3Entry::kExtension, Csidos3Entry::kExtensionWidth));
    Csidos3Entry probe = entry;
    probe.raw[Csidos3Entry::kStatus] = 1;
    putLe16(probe.raw, Csidos3Entry::kFirstBlock, 1);
    const std::wstring listed = Csidos3Item(probe).name;
    if (listed != name) return what + " does not fit: CSIDOS3 would list it as " + QuotedName(listed);
    return {};
}

// A directory's name: 8 characters padded with spaces, bytes 10-12 left 0.
std::string PutDirectoryName(std::wstring_view name, Csidos3Entry& entry) {
    if (std::string why = CheckCharacters(name); !why.empty()) return why;
    const std::string what = "name " + QuotedName(name);
    if (name.size() > Csidos3Entry::kFileNameWidth)
        return what + " does not fit: CSIDOS3 directory names are at most 8 characters";
    EncodeBkText(name, Csidos3Entry::kFileNameWidth,
                 std::span(entry.raw).subspan(Csidos3Entry::kName, Csidos3Entry::kFileNameWidth));
    const std::wstring listed = Csidos3Item(entry).name;
    if (listed != name) return what + " does not fit: CSIDOS3 would list it as " + QuotedName(listed);
    return {};
}

// A file's new name as CSIDOS's rename writes it: the name padded with spaces to
// 8 bytes, the extension to 3 with the spaces before it ("x.c" is "x       " "  c").
std::string PutRenamedFileName(std::wstring_view name, Csidos3Entry& entry) {
    if (std::string why = PutFileName(name, entry); !why.empty()) return why;
    const std::size_t dot = name.rfind(L'.');
    const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
    const std::wstring padded = std::wstring(Csidos3Entry::kExtensionWidth - extension.size(), L' ') + std::wstring(extension);
    EncodeBkText(padded, Csidos3Entry::kExtensionWidth,
                 std::span(entry.raw).subspan(Csidos3Entry::kExtension, Csidos3Entry::kExtensionWidth));
    return {};
}

bool PutEntry(MutableByteSpan disk, int slot, const Csidos3Entry& entry) {
    return putField(disk, SlotOffset(slot), Csidos3Entry::kSize, entry.raw);
}

// The slot a new entry takes at the catalogue's end, the status-0 slot; a slot of
// status 0 must stay after it. Answers the refusal.
std::string EndSlot(ByteSpan disk, const Catalogue& catalogue, int& slot) {
    slot = static_cast<int>(catalogue.slots.size());
    if (slot >= kMostUsedSlots)
        return "no catalogue slot: CSIDOS3 keeps " + std::to_string(kCsidos3Slots) +
               " entries and one of them must end the catalogue";
    const ByteSpan end = field(disk, SlotOffset(slot), Csidos3Entry::kSize);
    if (std::any_of(end.begin(), end.end(), [](std::uint8_t byte) { return byte != 0; }))
        return "slot " + std::to_string(slot) + ", the catalogue's end, holds bytes other than 0: what CSIDOS writes "
               "over them is not known";
    if (byteAt(disk, SlotOffset(slot + 1)) != kCsidos3EndOfCatalog)
        return "slot " + std::to_string(slot + 1) + " after the catalogue's end has status " +
               std::to_string(byteAt(disk, SlotOffset(slot + 1))) +
               ": an entry at the end would join it to the catalogue";
    return {};
}

class Csidos3Editor final : public DiskEditor {
public:
    explicit Csidos3Editor(std::vector<std::uint8_t>& disk) : disk_(disk) {}

    EditResult AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) override;
    EditResult MakeDirectory(std::wstring_view path) override;
    EditResult Delete(std::wstring_view path) override;
    EditResult Move(std::wstring_view path, std::wstring_view intoDirectory, std::wstring_view newName) override;
    EditResult SetMark(std::wstring_view path, FileMark mark, bool on) override;
    EditResult Squeeze() override;
    std::optional<FoundEntry> Find(std::wstring_view path) override;

private:
    // Checks the changed catalogue reads as it must; keeps the plan when it does.
    EditResult Finish(EditResult result, std::vector<std::string>& plan);

    std::vector<std::uint8_t>& disk_;
};

EditResult Csidos3Editor::Finish(EditResult result, std::vector<std::string>& plan) {
    Catalogue written;
    const std::string fault = ReadCatalogue(disk_, written);
    if (!fault.empty()) return EditResult::Refusal("the change would leave a fault: " + fault);
    for (std::string& line : plan) Note(std::move(line));
    return result;
}

// The catalogue and what a path names in it.
struct Target {
    Catalogue catalogue;
    Directory parent;
    std::wstring name;
    std::wstring path;
    // The listed entry's slot, once found.
    std::size_t slot = 0;
};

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

// The listed entry path names, its slot in target.slot, or the refusal.
std::string FindListedEntry(ByteSpan disk, std::wstring_view path, const char* whenRoot, Target& target) {
    if (std::string why = FindTarget(disk, path, whenRoot, target); !why.empty()) return why;
    const auto found = FindEntry(target.catalogue, target.parent.number, target.name);
    if (!found) return ShownName(target.path) + " does not exist";
    target.slot = *found;
    return {};
}

// The file's entry into the hole in slot: the hole's first block and byte 1 stay
// (CSIDOS copies a file over a deleted protected one and keeps its 0200); the
// rest of the hole becomes a free area, merged into the free area or deleted
// file that starts where the hole ends, else put into the catalogue's end.
std::string PlaceFile(MutableByteSpan disk, Catalogue& catalogue, std::size_t hole, const Csidos3Entry& file,
                      std::int64_t blocks, std::vector<std::string>& plan) {
    const Csidos3Entry area = catalogue.slots[hole].entry;
    const std::int64_t holeEnd = area.firstBlock() + area.Blocks();
    const std::int64_t restFirst = area.firstBlock() + blocks;
    const std::int64_t rest = holeEnd - restFirst;
    Csidos3Entry entry = file;
    entry.raw[Csidos3Entry::kFlags] |= area.raw[Csidos3Entry::kFlags];
    putLe16(entry.raw, Csidos3Entry::kFirstBlock, area.firstBlock());
    if (!PutEntry(disk, static_cast<int>(hole), entry)) return "the catalogue does not fit in the image";
    if (area.raw[Csidos3Entry::kFlags] & Csidos3Entry::kProtected && !(file.raw[Csidos3Entry::kFlags]))
        plan.push_back("slot " + std::to_string(hole) + ": byte 1 stays 0200 from the deleted file, as CSIDOS keeps it: "
                       "the file lists as protected");
    if (rest == 0) return {};
    for (std::size_t i = 0; i < catalogue.slots.size(); ++i) {
        const Csidos3Entry& next = catalogue.slots[i].entry;
        if (!IsHole(catalogue.slots[i]) || next.firstBlock() != holeEnd) continue;
        // Rewritten as a free area from the file's end; its name and address stay.
        Csidos3Entry merged = next;
        merged.raw[Csidos3Entry::kStatus] = kCsidos3FreeSpace;
        merged.raw[Csidos3Entry::kMode] = Csidos3Entry::kLengthInBlocks;
        putLe16(merged.raw, Csidos3Entry::kFirstBlock, static_cast<std::uint16_t>(restFirst));
        putLe16(merged.raw, Csidos3Entry::kLength, static_cast<std::uint16_t>(rest + next.Blocks()));
        plan.push_back("slot " + std::to_string(i) + ": free area (254), " + BlockRange(restFirst, rest + next.Blocks()) +
                       ", the rest of the hole joined with the " +
                       (next.status() == kCsidos3Deleted ? "deleted file" : "free area") + " after it");
        catalogue.slots[i].entry = merged;
        return PutEntry(disk, static_cast<int>(i), merged) ? "" : "the catalogue does not fit in the image";
    }
    int slot = 0;
    if (std::string why = EndSlot(disk, catalogue, slot); !why.empty()) return why;
    Csidos3Entry free;
    free.raw[Csidos3Entry::kStatus] = kCsidos3FreeSpace;
    free.raw[Csidos3Entry::kMode] = Csidos3Entry::kLengthInBlocks;
    putLe16(free.raw, Csidos3Entry::kFirstBlock, static_cast<std::uint16_t>(restFirst));
    putLe16(free.raw, Csidos3Entry::kLength, static_cast<std::uint16_t>(rest));
    plan.push_back("slot " + std::to_string(slot) + ": free area (254), " + BlockRange(restFirst, rest) +
                   ", the rest of the hole");
    catalogue.slots.push_back({free, Csidos3Item(free)});
    return PutEntry(disk, slot, free) ? "" : "the catalogue does not fit in the image";
}

EditResult Csidos3Editor::AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) {
    Catalogue catalogue;
    if (std::string why = ReadCatalogue(disk_, catalogue); !why.empty()) return EditResult::Refusal(why);
    Csidos3Entry entry;
    if (std::string why = PutFileName(file.name, entry); !why.empty()) return EditResult::Refusal(why);
    if (file.data.empty())
        return EditResult::Refusal("the file is empty: how CSIDOS keeps a file of 0 bytes is not known");
    const std::vector<std::wstring> components = PathComponents(directoryPath);
    Directory directory;
    if (std::string why = FindDirectory(catalogue, components, components.size(), directory); !why.empty())
        return EditResult::Refusal(why);

    const std::wstring path = directory.path + L"/" + file.name;
    std::vector<std::string> plan;
    std::uint16_t keptAddress = kDefaultLoadAddress;
    std::uint8_t keptPages = 0;
    if (const auto other = FindOtherCase(catalogue, directory.number, file.name))
        return EditResult::Refusal(ShownName(path) + " differs from " +
                                   ShownName(directory.path + L"/" + catalogue.slots[*other].item.name) +
                                   " only in letter case: whether CSIDOS tells them apart is not known");
    if (const auto found = FindEntry(catalogue, directory.number, file.name)) {
        const Slot& old = catalogue.slots[*found];
        if (old.item.kind == KIND_DIR) return EditResult::Refusal(ShownName(path) + " is a directory");
        if (old.entry.IsProtected()) return EditResult::Refusal(ShownName(path) + " is protected", path);
        if (!overwrite) return EditResult::Refusal(ShownName(path) + " exists (--overwrite replaces it)", path);
        // A file replaced keeps its load address and pages unless others are given.
        keptAddress = old.entry.loadAddress();
        keptPages = old.entry.mode() & Csidos3Entry::kMachineCode;
        catalogue.slots[*found].entry.raw[Csidos3Entry::kStatus] = kCsidos3Deleted;
        PutEntry(disk_, static_cast<int>(*found), catalogue.slots[*found].entry);
        plan.push_back("slot " + std::to_string(*found) + ": " + ShownName(path) + " deleted, status 255, " +
                       BlockRange(old.entry.firstBlock(), old.entry.Blocks()) + " free");
    }

    const auto bytes = static_cast<std::int64_t>(file.data.size());
    const std::int64_t blocks = (bytes + kBlockSize - 1) / kBlockSize;
    const bool inBlocks = blocks >= kBlocksCountedFrom;
    const std::uint16_t address = file.loadAddress.value_or(keptAddress);
    const std::uint8_t pages = file.pages.value_or(keptPages);
    const std::int64_t lengthWord = inBlocks ? blocks : bytes;
    if (lengthWord > 0xFFFF)
        return EditResult::Refusal("the file holds " + std::to_string(bytes) + " bytes: more than a disk holds");
    entry.raw[Csidos3Entry::kStatus] = static_cast<std::uint8_t>(directory.number + 1);
    entry.raw[Csidos3Entry::kFlags] = file.protect ? Csidos3Entry::kProtected : 0;
    entry.raw[Csidos3Entry::kMode] = static_cast<std::uint8_t>((inBlocks ? Csidos3Entry::kLengthInBlocks : 0) | pages);
    putLe16(entry.raw, Csidos3Entry::kLoadAddress, address);
    putLe16(entry.raw, Csidos3Entry::kLength, static_cast<std::uint16_t>(lengthWord));

    std::optional<std::size_t> hole;
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < catalogue.slots.size() && !hole; ++i) {
        if (!IsHole(catalogue.slots[i])) continue;
        if (catalogue.slots[i].entry.Blocks() >= blocks) hole = i;
        largest = std::max(largest, catalogue.slots[i].entry.Blocks());
    }
    if (!hole)
        return EditResult::Refusal(NoRoomFor(file.name) + "it needs " + Blocks(blocks) + ", the largest free area holds " +
                                   std::to_string(largest));
    const std::uint16_t first = catalogue.slots[*hole].entry.firstBlock();
    plan.push_back("slot " + std::to_string(*hole) + ": file " + ShownName(file.name) + " in " +
                   ShownDirectory(directory) + ", " + BlockRange(first, blocks) + ", address " + OctalWord(address) +
                   ", length " + OctalWord(static_cast<std::uint16_t>(lengthWord)) +
                   (inBlocks ? " blocks (it reads back as " + std::to_string(blocks * kBlockSize) +
                                   " bytes, the last block padded with zeros)"
                             : "") +
                   (pages ? ", pages " + Csidos3Pages(pages) : "") + (file.protect ? ", protected" : ""));
    if (std::string why = PlaceFile(disk_, catalogue, *hole, entry, blocks, plan); !why.empty())
        return EditResult::Refusal(why);
    if (!putField(disk_, static_cast<std::size_t>(first) * kBlockSize, static_cast<std::size_t>(blocks) * kBlockSize,
                  file.data))
        return EditResult::Refusal("the file's blocks lie past the image's end");

    EditResult result;
    result.path = path;
    // A length kept in blocks lists as whole blocks, the last one padded with zeros.
    result.listedLength = static_cast<std::uint32_t>(inBlocks ? blocks * kBlockSize : bytes);
    result.listedLoadAddress = address;
    return Finish(std::move(result), plan);
}

EditResult Csidos3Editor::MakeDirectory(std::wstring_view path) {
    Target target;
    if (std::string why = FindTarget(disk_, path, "the root exists already", target); !why.empty())
        return EditResult::Refusal(why);
    Catalogue& catalogue = target.catalogue;
    Csidos3Entry entry;
    if (std::string why = PutDirectoryName(target.name, entry); !why.empty()) return EditResult::Refusal(why);
    if (FindEntry(catalogue, target.parent.number, target.name))
        return EditResult::Refusal(ShownName(target.path) + " exists");
    if (const auto other = FindOtherCase(catalogue, target.parent.number, target.name))
        return EditResult::Refusal(ShownName(target.path) + " differs from " +
                                   ShownName(target.parent.path + L"/" + catalogue.slots[*other].item.name) +
                                   " only in letter case: whether CSIDOS tells them apart is not known");
    // The highest live directory number + 1; those of deleted directories are given again.
    std::int32_t highest = kRootDirectory;
    for (const Slot& slot : catalogue.slots)
        if (IsLiveDirectory(slot)) highest = std::max(highest, slot.item.dirNumber);
    const std::int32_t number = highest + 1;
    if (number > kMostDirectoryNumber)
        return EditResult::Refusal("no directory number left: the highest in use is " + std::to_string(highest) +
                                   ", and CSIDOS3 numbers directories up to " + std::to_string(kMostDirectoryNumber));
    int slot = 0;
    if (std::string why = EndSlot(disk_, catalogue, slot); !why.empty()) return EditResult::Refusal(why);
    entry.raw[Csidos3Entry::kStatus] = static_cast<std::uint8_t>(target.parent.number + 1);
    entry.raw[Csidos3Entry::kMode] = static_cast<std::uint8_t>(number + 1);
    if (!PutEntry(disk_, slot, entry)) return EditResult::Refusal("the catalogue does not fit in the image");
    std::vector<std::string> plan = {"slot " + std::to_string(slot) + ": directory " + ShownName(target.name) + " in " +
                                     ShownDirectory(target.parent) + ", number " + std::to_string(number)};
    EditResult result;
    result.path = target.path;
    return Finish(std::move(result), plan);
}

EditResult Csidos3Editor::Delete(std::wstring_view path) {
    Target target;
    if (std::string why = FindListedEntry(disk_, path, "the root cannot be deleted", target); !why.empty())
        return EditResult::Refusal(why);
    Catalogue& catalogue = target.catalogue;
    const std::size_t found = target.slot;
    Slot& slot = catalogue.slots[found];
    if (slot.entry.IsProtected()) return EditResult::Refusal(ShownName(target.path) + " is protected");
    std::string line = "slot " + std::to_string(found) + ": " + ShownName(target.path) + " deleted, ";
    if (slot.item.kind == KIND_DIR) {
        for (const Slot& other : catalogue.slots)
            if (IsLive(other) && other.item.parentDir == slot.item.dirNumber && &other != &slot)
                return EditResult::Refusal(ShownName(target.path) + " is not empty");
        // As CSIDOS deletes a directory: status 202, an entry no listing shows.
        slot.entry.raw[Csidos3Entry::kStatus] = kCsidos3NotListed;
        line += "status 202";
    } else {
        // Only the status: name, extent and length stay, as CSIDOS leaves them.
        slot.entry.raw[Csidos3Entry::kStatus] = kCsidos3Deleted;
        line += "status 255, " + BlockRange(slot.entry.firstBlock(), slot.entry.Blocks()) + " free";
    }
    PutEntry(disk_, static_cast<int>(found), slot.entry);
    std::vector<std::string> plan = {line};
    EditResult result;
    result.path = target.path;
    return Finish(std::move(result), plan);
}

std::optional<FoundEntry> Csidos3Editor::Find(std::wstring_view path) {
    Target target;
    if (!FindTarget(disk_, path, "", target).empty()) return std::nullopt;
    if (target.name.empty()) return FoundEntry{L"/", true};
    const auto found = FindEntry(target.catalogue, target.parent.number, target.name);
    if (!found) return std::nullopt;
    return FoundEntry{target.path, target.catalogue.slots[*found].item.kind == KIND_DIR};
}

// CSIDOS's rename (its panel's move key with a new name) rewrites the name bytes
// of the entry in place: a file's name lower-cased, padded to 8 and its extension
// to 3 with the spaces before it; a directory's upper-cased and padded to 8, bytes
// 10-12 left. Moving to another directory it does as a copy into the first hole
// and a delete: the data does not stay, so that is refused.
EditResult Csidos3Editor::Move(std::wstring_view path, std::wstring_view intoDirectory, std::wstring_view newName) {
    Target target;
    if (std::string why = FindListedEntry(disk_, path, "the root cannot be renamed", target); !why.empty())
        return EditResult::Refusal(why);
    Catalogue& catalogue = target.catalogue;
    const std::size_t found = target.slot;
    const std::vector<std::wstring> components = PathComponents(intoDirectory);
    Directory into;
    if (std::string why = FindDirectory(catalogue, components, components.size(), into); !why.empty())
        return EditResult::Refusal(why);
    if (into.number != target.parent.number)
        return EditResult::Refusal("CSIDOS3 cannot move " + ShownName(target.path) + " to " + ShownDirectory(into) +
                                   " in place: CSIDOS moves an entry to another directory by copying it and "
                                   "deleting the old one");
    const std::wstring newPath = into.path + L"/" + std::wstring(newName);
    if (newName == target.name) return EditResult::Refusal(ShownName(target.path) + " is already named so");
    if (FindEntry(catalogue, into.number, newName)) return EditResult::Refusal(ShownName(newPath) + " exists", newPath);
    if (const auto other = FindOtherCase(catalogue, into.number, newName); other && *other != found)
        return EditResult::Refusal(ShownName(newPath) + " differs from " +
                                   ShownName(into.path + L"/" + catalogue.slots[*other].item.name) +
                                   " only in letter case: whether CSIDOS tells them apart is not known");
    Slot& slot = catalogue.slots[found];
    const bool directory = slot.item.kind == KIND_DIR;
    Csidos3Entry entry = slot.entry;
    if (std::string why = directory ? PutDirectoryName(newName, entry) : PutRenamedFileName(newName, entry);
        !why.empty())
        return EditResult::Refusal(why);
    if (!PutEntry(disk_, static_cast<int>(found), entry)) return EditResult::Refusal("the catalogue does not fit in the image");
    std::vector<std::string> plan = {"slot " + std::to_string(found) + ": " + ShownName(target.path) + " renamed " +
                                     QuotedName(newName) + ", name bytes 2-" + (directory ? "9" : "12")};
    EditResult result;
    result.path = newPath;
    result.moved = {{target.path, newPath}};
    return Finish(std::move(result), plan);
}

// CSIDOS's БЛОК.РЕД key toggles bit 7 of byte 1 of each marked file and leaves
// the other bits; a marked directory it leaves as it is. It has no hidden mark.
EditResult Csidos3Editor::SetMark(std::wstring_view path, FileMark mark, bool on) {
    if (mark == FileMark::kHidden) return CannotOnFormat("CSIDOS3", "hide a file: it has no such mark");
    Target target;
    if (std::string why = FindListedEntry(disk_, path, "the root has no mark", target); !why.empty())
        return EditResult::Refusal(why);
    const std::size_t found = target.slot;
    Csidos3Entry entry = target.catalogue.slots[found].entry;
    if (target.catalogue.slots[found].item.kind == KIND_DIR)
        return EditResult::Refusal(ShownName(target.path) +
                                   " is a directory: CSIDOS protects files only, its protect key leaves a directory");
    EditResult result;
    result.path = target.path;
    std::vector<std::string> plan;
    if (entry.IsProtected() == on) {
        plan.push_back(ShownName(target.path) + " is " + (on ? "protected" : "unprotected") + " already: nothing changes");
        return Finish(std::move(result), plan);
    }
    const std::uint8_t flags = entry.raw[Csidos3Entry::kFlags] ^ Csidos3Entry::kProtected;
    entry.raw[Csidos3Entry::kFlags] = flags;
    PutEntry(disk_, static_cast<int>(found), entry);
    plan.push_back("slot " + std::to_string(found) + ": " + ShownName(target.path) + (on ? " protected" : " unprotected") +
                   ", byte 1 " + OctalByte(flags));
    return Finish(std::move(result), plan);
}

EditResult Csidos3Editor::Squeeze() {
    return CannotOnFormat("CSIDOS3", "be squeezed: CSIDOS never moves a slot or a file, it takes holes again in place");
}

}  // namespace

std::unique_ptr<DiskEditor> CreateCsidos3Editor(std::vector<std::uint8_t>& disk, FileDate) {
    return std::make_unique<Csidos3Editor>(disk);
}

// CSIDOS's Disk Service, "Init catalog", on a disk of zeros: block 2's header,
// one free area over the data blocks in slot 0, each later catalogue block's
// number in its byte 0; no boot code in blocks 0-1.
std::optional<std::vector<std::uint8_t>> MakeBlankCsidos3Disk(std::int64_t blocks, std::string& refusal) {
    if (blocks != kBlankBlocks) {
        refusal = "a CSIDOS3 disk of " + Blocks(blocks) + " cannot be made: CSIDOS's own blank disk was seen with " +
                  std::to_string(kBlankBlocks) + " blocks only";
        return std::nullopt;
    }
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(blocks * kBlockSize));
    const std::size_t header = static_cast<std::size_t>(kCsidos3CatalogueStart);
    putLe16(disk, header, 2);
    putLe16(disk, header + kCsidos3DiskSizeOffset, static_cast<std::uint16_t>(blocks));
    for (int marker = 0; marker < 3; ++marker) putLe16(disk, header + kHeaderMarkerOffset + 2 * marker, kHeaderMarker);
    for (int block = 3; block < kCsidos3FirstDataBlock; ++block)
        putByte(disk, static_cast<std::size_t>(block) * kBlockSize, static_cast<std::uint8_t>(block));
    Csidos3Entry free;
    free.raw[Csidos3Entry::kStatus] = kCsidos3FreeSpace;
    free.raw[Csidos3Entry::kMode] = Csidos3Entry::kLengthInBlocks;
    putLe16(free.raw, Csidos3Entry::kFirstBlock, static_cast<std::uint16_t>(kCsidos3FirstDataBlock));
    putLe16(free.raw, Csidos3Entry::kLength, static_cast<std::uint16_t>(blocks - kCsidos3FirstDataBlock));
    PutEntry(disk, 0, free);
    return disk;
}

}  // namespace volcat
