/*
 * Edits an ANDOS disk image held in memory: a FAT12 volume whose single root directory holds every
 * directory's entries, each entry carrying its own directory number (byte 20) and its holder's
 * (byte 21). The constructor reads and checks the boot block's geometry once. A refusal found
 * there stays in broken_, the editing methods then refuse with it, and Find answers only the root.
 * Each edit resolves its path through LiveEntries, FindDirectory and FindEntry, checks names with
 * CheckedName and NameTaken, writes entry bytes and both FAT copies straight into disk_, and logs
 * each change with Note. MakeBlankAndosDisk builds a new image in the one accepted geometry.
 */
#include "write/AndosEditor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string_view>

#include "image/BkCharset.h"
#include "image/ByteOrder.h"
#include "readers/CFlpAndos.h"

namespace volcat {

using namespace andos;

namespace {

// The unit of the boot block's size and of the block counts in messages.
constexpr std::size_t kBlockBytes = 512;

// The only geometry ANDOS disks are known in: that of
// `mformat -t 80 -h 2 -s 10 -r 7 -c 4 -m 249` on every real ANDOS disk.
constexpr std::int64_t kBlankSectors = 1600;
constexpr std::uint16_t kBlankSectorBytes = 512;
constexpr std::uint8_t kBlankSectorsPerCluster = 4;
constexpr std::uint16_t kBlankReserved = 1;
constexpr std::uint16_t kBlankRootEntries = 112;
constexpr std::uint8_t kBlankMedia = 0xF9;
constexpr std::uint16_t kBlankFatSectors = 2;
constexpr std::uint16_t kBlankSectorsPerTrack = 10;
constexpr std::uint16_t kBlankHeads = 2;
// Boot-block offsets of the sectors-per-track and heads words, which only a blank disk gets
// written.
constexpr std::size_t kSectorsPerTrackWord = 24;
constexpr std::size_t kHeadsWord = 26;
// Boot-block offsets of the two label texts that a blank disk receives.
constexpr std::size_t kSystemLabel = 4;
constexpr std::string_view kSystemLabelText = "ANDOS  ";
constexpr std::size_t kFileSystemLabel = 54;
constexpr std::string_view kFileSystemLabelText = "FAT12   ";

// Attribute bytes ANDOS writes: 0 for a file, the FAT volume-label bit for a directory.
constexpr std::uint8_t kFileAttribute = 0;
constexpr std::uint8_t kDirectoryAttribute = 0x08;
// Load address of a new file when none is given.
constexpr std::uint16_t kDefaultLoadAddress = 01000;
// Directory numbers fit one byte; 0 is the root, so new directories take 1 to 255.
constexpr int kLastDirectoryNumber = 255;
// The FAT date word keeps the year in 7 bits above bit 9, so 127 years past the epoch is the last
// one it can hold.
constexpr int kLatestFatYear = kFatEpoch + 127;

// Characters FAT keeps out of names; space and the control codes too. "+" is
// one of them, but ANDOS's own disks hold names with it ("TW+.BKF").
constexpr std::string_view kForbidden = "\"*,./:;<=>?[\\]|";
// CheckCharacters refuses this code in names, as it refuses the forbidden characters.
constexpr std::uint8_t kSolidBlockCode = 0177;


// "/" and "NAME" give "/NAME"; "/A" and "NAME" give "/A/NAME".
std::wstring ChildPath(std::wstring_view directory, std::wstring_view name) {
    return (directory == L"/" ? std::wstring() : std::wstring(directory)) + L"/" + std::wstring(name);
}

// Clusters as "5-7, 9" for the plan.
std::string ClusterList(const std::vector<std::uint32_t>& clusters) {
    std::string text;
    // Each pass stretches run over consecutive numbers and writes them as one item, in the order
    // given: {5, 6, 7, 9} gives "5-7", then ", 9".
    for (std::size_t i = 0; i < clusters.size();) {
        std::size_t run = i;
        while (run + 1 < clusters.size() && clusters[run + 1] == clusters[run] + 1) ++run;
        if (!text.empty()) text += ", ";
        text += std::to_string(clusters[i]);
        if (run > i) text += "-" + std::to_string(clusters[run]);
        i = run + 1;
    }
    return text;
}

std::string Plural(std::size_t count, const char* unit) {
    // 1 gives "1 cluster", 3 gives "3 clusters".
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// The 8 + 3 bytes of a name as ANDOS keeps it.
struct NameFields {
    // Starts zeroed; the name builders fill it with spaces before writing any characters.
    std::array<std::uint8_t, kNameWidth + kExtensionWidth> bytes{};

    // The name the readers list for an entry of these fields.
    std::wstring Listed(bool directory) const {
        // Builds a scratch entry holding only the name and the defined-directory byte, and lets
        // EntryItem parse it, so the name checked is the name the readers would show.
        std::array<std::uint8_t, kEntrySize> entry{};
        std::copy(bytes.begin(), bytes.end(), entry.begin() + kName);
        entry[kDefinedDir] = directory ? 1 : 0;
        return EntryItem(entry, 0).name;
    }
};

class AndosEditor final : public DiskEditor {
public:
    // The geometry is taken once here; an empty broken_ means the disk can be edited.
    AndosEditor(std::vector<std::uint8_t>& disk, FileDate today) : disk_(disk), today_(today) { broken_ = TakeGeometry(); }

    EditResult AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) override;
    EditResult MakeDirectory(std::wstring_view path) override;
    EditResult Delete(std::wstring_view path) override;
    EditResult Move(std::wstring_view path, std::wstring_view intoDirectory, std::wstring_view newName) override;
    EditResult SetMark(std::wstring_view path, FileMark mark, bool on) override;
    EditResult Squeeze() override;
    std::optional<FoundEntry> Find(std::wstring_view path) override;

private:
    struct Entry {
        // Index into the root directory's entry table, from which SlotOffset finds the bytes.
        std::size_t slot = 0;
        CatalogItem item;
    };
    struct Directory {
        // 0 and "/" stand for the root; other directories take their number from their entry's
        // defined-directory byte.
        int number = 0;
        std::wstring path;
    };

    std::string TakeGeometry();
    std::vector<Entry> LiveEntries() const;
    std::optional<Directory> FindDirectory(const std::vector<std::wstring>& components, std::size_t count,
                                           std::string& refusal) const;
    std::optional<Entry> FindEntry(const std::vector<Entry>& entries, const Directory& directory, std::wstring_view name,
                                   std::string& refusal) const;
    std::string NameTaken(const std::vector<Entry>& entries, const Directory& directory, std::wstring_view name,
                          std::optional<std::size_t> exceptSlot = std::nullopt) const;
    // The entry path names, with its directory, or the refusal.
    std::optional<std::pair<Entry, Directory>> Locate(std::wstring_view path, std::string& refusal) const;
    // Reads the attribute byte from disk_ itself, not from the parsed item.
    bool ReadOnly(const Entry& entry) const { return (byteAt(SlotBytes(entry.slot), kAttribute) & kReadOnly) != 0; }
    std::optional<std::size_t> FreeSlot() const;
    std::string NoSlot() const;

    // With the blank geometry, rootDirOffset_ is 512 + 2 * 1024 = 2560.
    std::size_t SlotOffset(std::size_t slot) const { return static_cast<std::size_t>(rootDirOffset_) + slot * kEntrySize; }
    ByteSpan SlotBytes(std::size_t slot) const { return field(disk_, SlotOffset(slot), kEntrySize); }
    void WriteEntry(std::size_t slot, const NameFields& name, std::uint8_t attribute, std::uint8_t defines,
                    std::uint8_t holder, std::uint16_t address, std::uint16_t date, std::uint16_t cluster,
                    std::uint32_t length);

    // Reads from the first FAT copy only, which TakeGeometry requires to equal the second. A
    // cluster that FatLink answers nothing for counts as free.
    std::uint16_t Link(std::uint32_t cluster) const {
        return FatLink(field(disk_, static_cast<std::size_t>(fatOffset_), static_cast<std::size_t>(fatBytes_)), cluster)
            .value_or(kFreeLink);
    }
    void SetLink(std::uint32_t cluster, std::uint16_t link);
    std::vector<std::uint32_t> Chain(const CatalogItem& file) const;
    std::vector<std::uint32_t> Allocate(std::size_t count) const;
    std::size_t FreeClusters() const;
    std::uint16_t TodayWord() const;

    std::vector<std::uint8_t>& disk_;
    FileDate today_;
    std::string broken_;
    // Bytes per cluster: 512-byte sectors, 4 per cluster, give 2048.
    std::int64_t clusterBytes_ = 0;
    std::int64_t fatOffset_ = 0;
    std::int64_t fatBytes_ = 0;
    std::int64_t rootDirOffset_ = 0;
    std::size_t rootEntries_ = 0;
    // Byte where cluster 2, the first data cluster, begins.
    std::int64_t dataOffset_ = 0;
    // Clusters 2 up to this one (excluded) lie on the disk, inside the image and in the FAT.
    std::uint32_t clusterEnd_ = kFirstDataCluster;
};

// value & (value - 1) clears the lowest set bit, so only a single bit leaves 0: 512 & 511 is 0,
// while 768 & 767 is 512.
bool PowerOfTwo(std::int64_t value) { return value > 0 && (value & (value - 1)) == 0; }

std::string AndosEditor::TakeGeometry() {
    const ByteSpan boot = field(disk_, 0, kBlockBytes);
    // A short span here is refused before any boot word is read.
    if (boot.size() < kBlockBytes) return "the image is shorter than a boot block";
    const std::int64_t sectorBytes = le16(boot, kBytesPerSector);
    const std::int64_t sectorsPerCluster = byteAt(boot, kSectorsPerCluster);
    const std::int64_t reserved = le16(boot, kReservedSectors);
    const std::int64_t copies = byteAt(boot, kFatCopiesByte);
    const std::int64_t rootEntries = le16(boot, kRootEntries);
    const std::int64_t fatSectors = le16(boot, kFatSectors);
    std::int64_t sectors = le16(boot, kTotalSectors);
    // A 16-bit total of 0 means the count is in the 32-bit field, as in FAT.
    if (sectors == 0) sectors = le32(boot, kTotalSectorsLong);
    // Sectors of whole blocks keep the free space counted in blocks exact.
    if (!PowerOfTwo(sectorBytes) || sectorBytes < static_cast<std::int64_t>(kBlockBytes) || sectorBytes > 4096)
        return "the boot block gives " + std::to_string(sectorBytes) + " bytes per sector: refused";
    if (!PowerOfTwo(sectorsPerCluster))
        return "the boot block gives " + std::to_string(sectorsPerCluster) + " sectors per cluster: refused";
    if (reserved < 1) return "the boot block reserves no sector for itself: refused";
    if (copies != kFatCopies)
        return "the boot block gives " + std::to_string(copies) + " FAT copies, ANDOS keeps 2: refused";
    if (fatSectors < 1) return "the boot block gives no FAT: refused";
    if (rootEntries < 1) return "the boot block gives no root directory entries: refused";
    // Blank example: 2048-byte clusters, FAT at 512, 1024 bytes per FAT, root directory at 2560.
    clusterBytes_ = sectorBytes * sectorsPerCluster;
    fatOffset_ = reserved * sectorBytes;
    fatBytes_ = fatSectors * sectorBytes;
    rootDirOffset_ = fatOffset_ + kFatCopies * fatBytes_;
    rootEntries_ = static_cast<std::size_t>(rootEntries);
    dataOffset_ = rootDirOffset_ + rootEntries * static_cast<std::int64_t>(kEntrySize);
    const std::int64_t diskBytes = sectors * sectorBytes;
    const auto imageBytes = static_cast<std::int64_t>(disk_.size());
    // The disk must fit inside the image, so every offset below diskBytes lies within disk_.
    if (diskBytes > imageBytes)
        return "the boot block claims " + std::to_string(sectors) + " sectors, the image holds " +
               std::to_string(imageBytes / sectorBytes) + ": refused";
    if (dataOffset_ > diskBytes)
        return "the catalogue ends at byte " + std::to_string(dataOffset_) + ", past the disk's " +
               std::to_string(diskBytes) + " bytes: refused";
    const ByteSpan first = field(disk_, static_cast<std::size_t>(fatOffset_), static_cast<std::size_t>(fatBytes_));
    const ByteSpan second =
        field(disk_, static_cast<std::size_t>(fatOffset_ + fatBytes_), static_cast<std::size_t>(fatBytes_));
    // Both copies must agree, because SetLink writes both alike and Link reads only the first.
    if (!std::equal(first.begin(), first.end(), second.begin(), second.end()))
        return "the two FAT copies differ: refused";
    // Clusters only as far as the disk, the FAT's entries and the chain marks allow.
    const std::int64_t onDisk = (diskBytes - dataOffset_) / clusterBytes_;
    // A FAT12 entry takes 1.5 bytes, so a FAT of 1024 bytes holds 682 entries; less the two
    // non-data ones, 680 clusters.
    const std::int64_t inFat = fatBytes_ * 2 / 3 - kFirstDataCluster;
    // The kChainEnd bound keeps every cluster number below the end marks, so no cluster's own
    // number reads as the end of a chain.
    const std::int64_t clusters =
        std::max<std::int64_t>(std::min({onDisk, inFat, std::int64_t{kChainEnd - kFirstDataCluster}}), 0);
    clusterEnd_ = kFirstDataCluster + static_cast<std::uint32_t>(clusters);
    return {};
}

std::vector<AndosEditor::Entry> AndosEditor::LiveEntries() const {
    std::vector<Entry> entries;
    for (std::size_t slot = 0; slot < rootEntries_; ++slot) {
        const ByteSpan bytes = SlotBytes(slot);
        // The first end-of-directory name byte stops the scan; deleted entries are skipped and the
        // scan continues.
        if (byteAt(bytes, kName) == kEndOfDirectory) break;
        if (IsDeleted(bytes)) continue;
        entries.push_back({slot, EntryItem(bytes, static_cast<std::uint32_t>(clusterBytes_))});
    }
    return entries;
}

// The entry of directory that name names, in any letter case as ANDOS's FAT takes
// names; two that it names are refused as ambiguous.
std::optional<AndosEditor::Entry> AndosEditor::FindEntry(const std::vector<Entry>& entries, const Directory& directory,
                                                         std::wstring_view name, std::string& refusal) const {
    std::optional<Entry> found;
    std::string names;
    int matches = 0;
    for (const Entry& entry : entries) {
        // Matches on the holding directory's number, then on the name in any letter case.
        if (entry.item.parentDir != directory.number || !SameName(entry.item.name, name, true)) continue;
        // Keeps the first match, and collects every match's shown path for the ambiguity refusal.
        if (++matches == 1) found = entry;
        names += (names.empty() ? "" : ", ") + ShownName(ChildPath(directory.path, entry.item.name));
    }
    // Zero or one match answers found, which may be empty, with refusal left empty; callers tell
    // "missing" from "ambiguous" by refusal.
    if (matches < 2) return found;
    refusal = ShownName(ChildPath(directory.path, name)) + " names " + std::to_string(matches) +
              " entries in any letter case (" + names + "): refused as ambiguous";
    return std::nullopt;
}

std::optional<AndosEditor::Directory> AndosEditor::FindDirectory(const std::vector<std::wstring>& components,
                                                                 std::size_t count, std::string& refusal) const {
    // Walks components[0, count) down from the root. Passing size() - 1 resolves the parent of a
    // path's last component.
    const std::vector<Entry> entries = LiveEntries();
    Directory directory;
    directory.path = L"/";
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<Entry> entry = FindEntry(entries, directory, components[i], refusal);
        // An ambiguity refusal from FindEntry stops the walk.
        if (!refusal.empty()) return std::nullopt;
        // Uses the name as the disk holds it when one is found, so messages show the disk's letter
        // case.
        const std::wstring path = ChildPath(directory.path, entry ? entry->item.name : components[i]);
        if (!entry) {
            refusal = ShownName(path) + " does not exist";
            return std::nullopt;
        }
        if (entry->item.kind != KIND_DIR) {
            refusal = ShownName(path) + " is not a directory";
            return std::nullopt;
        }
        // Entries name their directory by its number alone: of two directories with
        // one number, the listing cannot tell which holds what.
        for (const Entry& other : entries)
            if (other.slot != entry->slot && other.item.kind == KIND_DIR && other.item.dirNumber == entry->item.dirNumber) {
                refusal = ShownName(path) + " shares its directory number " + std::to_string(entry->item.dirNumber) +
                          " with another directory: refused";
                return std::nullopt;
            }
        // Descends: the next component is looked up among entries that hold this number.
        directory.number = entry->item.dirNumber;
        directory.path = path;
    }
    return directory;
}

// A name that differs only in case is refused too: paths name entries in any
// letter case, and FAT tools take Latin letters in any case as the same.
std::string AndosEditor::NameTaken(const std::vector<Entry>& entries, const Directory& directory,
                                   std::wstring_view name, std::optional<std::size_t> exceptSlot) const {
    for (const Entry& entry : entries) {
        if (entry.item.parentDir != directory.number || !SameName(entry.item.name, name, true)) continue;
        // Skips the entry being renamed, so Move can change only the letter case of a name within
        // one directory.
        if (entry.slot == exceptSlot) continue;
        // An exact match reads as "exists"; a case-only match gets its own message.
        if (entry.item.name == name) return ShownName(ChildPath(directory.path, name)) + " exists";
        return "name " + QuotedName(name) + " differs only in case from " +
               ShownName(ChildPath(directory.path, entry.item.name)) + ": a path names both alike";
    }
    return {};
}

// The first slot a DOS would take: a deleted entry, or the end of the catalogue.
std::optional<std::size_t> AndosEditor::FreeSlot() const {
    // Slot order, first fit. With all rootEntries_ slots holding live entries, there is no slot.
    for (std::size_t slot = 0; slot < rootEntries_; ++slot) {
        const std::uint8_t first = byteAt(SlotBytes(slot), kName);
        if (first == kEndOfDirectory || first == kDeleted) return slot;
    }
    return std::nullopt;
}

std::string AndosEditor::NoSlot() const {
    return "no catalogue slot: all " + std::to_string(rootEntries_) +
           " entries of the root directory, which holds every directory's entries, are in use";
}

void AndosEditor::WriteEntry(std::size_t slot, const NameFields& name, std::uint8_t attribute, std::uint8_t defines,
                             std::uint8_t holder, std::uint16_t address, std::uint16_t date, std::uint16_t cluster,
                             std::uint32_t length) {
    // Read before the name is written, so the end marker can be moved to the next slot.
    const bool wasEnd = byteAt(SlotBytes(slot), kName) == kEndOfDirectory;
    const std::size_t at = SlotOffset(slot);
    // The name, and zeros over the rest of the entry for the fields below.
    static_assert(kName == 0);
    putField(disk_, at, kEntrySize, name.bytes);
    putByte(disk_, at + kAttribute, attribute);
    putByte(disk_, at + kDefinedDir, defines);
    putByte(disk_, at + kHoldingDir, holder);
    // Multi-byte fields go in little-endian order.
    putLe16(disk_, at + kLoadAddress, address);
    putLe16(disk_, at + kDate, date);
    putLe16(disk_, at + kFirstCluster, cluster);
    putLe32(disk_, at + kLength, length);
    // The catalogue still ends after the slot that was its end.
    if (wasEnd && slot + 1 < rootEntries_ && byteAt(SlotBytes(slot + 1), kName) != kEndOfDirectory) {
        // This runs only when a next slot exists and is not an end marker already. The last slot
        // has no successor, so filling it leaves the table full with no marker.
        putField(disk_, SlotOffset(slot + 1), kEntrySize, {});
        Note("slot " + std::to_string(slot + 1) + ": cleared, the catalogue's end");
    }
}

// Both FAT copies alike.
void AndosEditor::SetLink(std::uint32_t cluster, std::uint16_t link) {
    // FAT12 packs two links into three bytes: cluster 4 lives in the low 12 bits of the word at
    // byte 6, and cluster 5 in the high 12 bits of the word at byte 7.
    const std::size_t at = static_cast<std::size_t>(std::uint64_t{cluster} * 3 / 2);
    // A link whose word would reach past the FAT is left alone.
    if (at + 1 >= static_cast<std::size_t>(fatBytes_)) return;
    for (std::int64_t copy = 0; copy < kFatCopies; ++copy) {
        const std::size_t offset = static_cast<std::size_t>(fatOffset_ + copy * fatBytes_) + at;
        const std::uint16_t word = le16(disk_, offset);
        // An even cluster keeps the word's top nibble, which belongs to its odd neighbour; an odd
        // cluster keeps the low nibble. Example: word 0xABCD with link 0x123 gives 0xA123 when
        // even and 0x123D when odd.
        const auto changed = static_cast<std::uint16_t>(cluster % 2 == 0 ? (word & 0xF000) | (link & 0xFFF)
                                                                         : (word & 0x000F) | (link << 4));
        putLe16(disk_, offset, changed);
    }
}

// The clusters a file's chain holds, as the usage checks follow it: to its end mark,
// or to where it leaves the disk, meets a free cluster or loops.
std::vector<std::uint32_t> AndosEditor::Chain(const CatalogItem& file) const {
    std::vector<std::uint32_t> clusters;
    // A file of length 0 owns no clusters, whatever its first-cluster word holds.
    if (file.length == 0) return clusters;
    // A cluster met a second time ends the walk, so a looping chain stays finite.
    std::set<std::uint32_t> seen;
    for (auto cluster = static_cast<std::uint32_t>(file.startBlock);
         cluster >= kFirstDataCluster && cluster < clusterEnd_ && seen.insert(cluster).second;) {
        const std::uint16_t link = Link(cluster);
        // A free cluster ends the walk without being counted as the file's.
        if (link == kFreeLink) break;
        clusters.push_back(cluster);
        // An end mark ends the walk after its cluster is counted.
        if (link >= kChainEnd) break;
        cluster = link;
    }
    return clusters;
}

std::size_t AndosEditor::FreeClusters() const {
    std::size_t free = 0;
    // Only clusters from 2 up to clusterEnd_ count.
    for (std::uint32_t cluster = kFirstDataCluster; cluster < clusterEnd_; ++cluster)
        if (Link(cluster) == kFreeLink) ++free;
    return free;
}

// The lowest run of free clusters that holds the file, else the lowest free clusters.
std::vector<std::uint32_t> AndosEditor::Allocate(std::size_t count) const {
    std::vector<std::uint32_t> clusters;
    if (count == 0) return clusters;
    // First pass: any used cluster empties the run collected so far. Example: with 3, 4, 6, 7 and
    // 8 free, a count of 3 gives 6-8; a count of 4 finds no run, and the second pass gives 3, 4,
    // 6, 7.
    for (std::uint32_t cluster = kFirstDataCluster; cluster < clusterEnd_; ++cluster) {
        if (Link(cluster) != kFreeLink) {
            clusters.clear();
            continue;
        }
        clusters.push_back(cluster);
        if (clusters.size() == count) return clusters;
    }
    clusters.clear();
    // Can answer fewer than count clusters; AddFile checks the size it gets.
    for (std::uint32_t cluster = kFirstDataCluster; cluster < clusterEnd_ && clusters.size() < count; ++cluster)
        if (Link(cluster) == kFreeLink) clusters.push_back(cluster);
    return clusters;
}

// A day FAT cannot hold (before 1980 or after 2107) is written as no date.
std::uint16_t AndosEditor::TodayWord() const {
    // Dates that CalendarDate rejects also become 0.
    if (today_.year < kFatEpoch || today_.year > kLatestFatYear || !CalendarDate(today_.year, today_.month, today_.day))
        return 0;
    // Example: 1990-03-15 gives (10 << 9) | (3 << 5) | 15 = 5231.
    return static_cast<std::uint16_t>((today_.year - kFatEpoch) << 9 | today_.month << 5 | today_.day);
}

// Checks a name's characters: each a BK character FAT allows; answers the refusal.
std::string CheckCharacters(std::wstring_view name, std::wstring_view part, std::span<std::uint8_t> out) {
    // Writes each character's code into out at the same index. Callers keep part no longer than
    // out through the width checks.
    for (std::size_t i = 0; i < part.size(); ++i) {
        // A space would read back as the padding of the field.
        if (part[i] == L' ') return "name " + QuotedName(name) + " does not fit: FAT names cannot hold \" \"";
        const std::optional<std::uint8_t> code = BkCode(part[i]);
        if (!code) return "name " + QuotedName(name) + " does not fit: " + QuotedName(part.substr(i, 1)) +
                          " is not in the BK character set";
        // The BK code byte itself, taken as a char, is what is searched in kForbidden.
        if (*code == kSolidBlockCode || kForbidden.find(static_cast<char>(*code)) != std::string_view::npos)
            return "name " + QuotedName(name) + " does not fit: FAT names cannot hold " + QuotedName(part.substr(i, 1));
        out[i] = *code;
    }
    return {};
}

std::string FirstByteCheck(std::wstring_view name, const NameFields& fields) {
    // An entry whose first name byte is the deleted mark would read as deleted, so such a name is
    // refused.
    if (fields.bytes[0] == kDeleted)
        return "name " + QuotedName(name) + " does not fit: ANDOS reads an entry that starts with " +
               QuotedName(name.substr(0, 1)) + " as deleted";
    return {};
}

// A file name as ANDOS keeps it: up to 8 characters, a dot and up to 3.
std::string FileNameFields(std::wstring_view name, NameFields& fields) {
    // Spaces are the field padding, which the readers trim.
    fields.bytes.fill(' ');
    if (name.empty()) return "a file needs a name";
    // Splits at the first dot. A later dot stays in the extension, where CheckCharacters tests it.
    const std::size_t dot = name.find(L'.');
    const std::wstring_view base = name.substr(0, dot);
    const std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot + 1);
    if (base.empty()) return "name " + QuotedName(name) + " does not fit: it has nothing before the dot";
    if (dot != std::wstring_view::npos && extension.empty())
        return "name " + QuotedName(name) + " does not fit: it ends with a dot";
    // Example: "PROGRAM1.BIN" fits; "PROGRAMS1.BIN", with a 9-character base, is refused.
    if (base.size() > kNameWidth || extension.size() > kExtensionWidth)
        return "name " + QuotedName(name) + " does not fit: ANDOS names are at most 8.3 characters";
    // The base fills the first 8 bytes and the extension the last 3; unused bytes keep their
    // spaces.
    if (std::string why = CheckCharacters(name, base, std::span(fields.bytes).first(kNameWidth)); !why.empty())
        return why;
    if (std::string why = CheckCharacters(name, extension, std::span(fields.bytes).subspan(kNameWidth)); !why.empty())
        return why;
    return FirstByteCheck(name, fields);
}

// A directory's name runs on from the name field into the extension field, with no dot.
std::string DirectoryNameFields(std::wstring_view name, NameFields& fields) {
    fields.bytes.fill(' ');
    if (name.empty()) return "a directory needs a name";
    // One run of up to 11 characters across both fields.
    if (name.size() > fields.bytes.size())
        return "name " + QuotedName(name) + " does not fit: ANDOS directory names are at most 11 characters, with no dot";
    if (std::string why = CheckCharacters(name, name, fields.bytes); !why.empty()) return why;
    return FirstByteCheck(name, fields);
}

// The fields of a name, refused unless the readers list them as that very name.
std::string CheckedName(std::wstring_view name, bool directory, NameFields& fields) {
    // Control characters are refused before any field is built.
    if (std::string why = ControlCharacterRefusal(name); !why.empty()) return why;
    if (std::string why = directory ? DirectoryNameFields(name, fields) : FileNameFields(name, fields); !why.empty())
        return why;
    // Round trip: if the readers would show the stored fields as any other name, the name is
    // refused.
    if (const std::wstring listed = fields.Listed(directory); listed != name)
        return "name " + QuotedName(name) + " would list as " + QuotedName(listed);
    return {};
}

EditResult AndosEditor::AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) {
    // Each refusal before the FAT is freed leaves disk_ unchanged.
    if (!broken_.empty()) return EditResult::Refusal(broken_);
    const std::vector<std::wstring> components = PathComponents(directoryPath);
    std::string refusal;
    // Every component names the target directory.
    const std::optional<Directory> directory = FindDirectory(components, components.size(), refusal);
    if (!directory) return EditResult::Refusal(refusal);
    NameFields name;
    if (std::string why = CheckedName(file.name, false, name); !why.empty()) return EditResult::Refusal(why);
    const std::vector<Entry> entries = LiveEntries();
    // Finds an existing entry of this name in any letter case; an ambiguous name refuses.
    const std::optional<Entry> old = FindEntry(entries, *directory, file.name, refusal);
    if (!refusal.empty()) return EditResult::Refusal(refusal);
    // A file replaced keeps its name as the disk holds it, as FAT keeps a name's case.
    const std::wstring& listed = old ? old->item.name : file.name;
    const std::wstring path = ChildPath(directory->path, listed);
    // Replacing keeps the old slot's name bytes, so the stored case stays as it was.
    if (old) std::copy_n(SlotBytes(old->slot).begin() + kName, name.bytes.size(), name.bytes.begin());
    if (old && old->item.kind == KIND_DIR) return EditResult::Refusal(ShownName(path) + " is a directory");
    if (old && !overwrite) return EditResult::Refusal(ShownName(path) + " exists (--overwrite replaces it)", path);
    if (old && ReadOnly(*old)) return EditResult::Refusal(ShownName(path) + " is protected", path);
    if (!old) {
        // Checked only for a new entry; a replaced one keeps its slot and name.
        if (std::string why = NameTaken(entries, *directory, listed); !why.empty())
            return EditResult::Refusal(why);
    }

    const std::uint64_t length = file.data.size();
    // Refuses early a file larger than the whole image, before the cluster count is computed.
    if (length > static_cast<std::uint64_t>(disk_.size()))
        return EditResult::Refusal(NoRoomFor(listed) + "it is longer than the whole disk");
    const auto clusterSize = static_cast<std::uint64_t>(clusterBytes_);
    // Ceiling division: 5000 bytes in 2048-byte clusters need 3; an empty file needs 0.
    const auto needed = static_cast<std::size_t>((length + clusterSize - 1) / clusterSize);
    const std::vector<std::uint32_t> oldChain = old ? Chain(old->item) : std::vector<std::uint32_t>();
    // The old chain counts as free because it is released before allocation.
    const std::size_t free = FreeClusters() + oldChain.size();
    // The block figure is whole clusters: 3 clusters of 2048 bytes show as 12 blocks.
    if (needed > free)
        return EditResult::Refusal(NoRoomFor(listed) + "it needs " + Plural(needed, "cluster") + " (" +
                                   Plural(needed * clusterSize / kBlockBytes, "block") + "), " +
                                   Plural(free, "cluster") + " are free");
    // A replacement reuses the old slot; a new file takes the first deleted or end slot.
    const std::optional<std::size_t> slot = old ? std::optional<std::size_t>(old->slot) : FreeSlot();
    if (!slot) return EditResult::Refusal(NoSlot());

    if (old) {
        // Freeing first lets the new file reuse the old file's clusters.
        for (const std::uint32_t cluster : oldChain) SetLink(cluster, kFreeLink);
        if (!oldChain.empty()) Note("FAT (both copies): clusters " + ClusterList(oldChain) + " of the old " + ShownName(path) + " freed");
    }
    const std::vector<std::uint32_t> clusters = Allocate(needed);
    if (clusters.size() != needed)
        return EditResult::Refusal(NoRoomFor(listed) + "the FAT has fewer free clusters than counted");
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        // Each cluster links to the next; the last gets kEndMark.
        SetLink(clusters[i], i + 1 < clusters.size() ? static_cast<std::uint16_t>(clusters[i + 1]) : kEndMark);
        // The file's bytes, and zeros to the end of its last cluster.
        const std::size_t at = static_cast<std::size_t>(dataOffset_) + (clusters[i] - kFirstDataCluster) * clusterSize;
        putField(disk_, at, clusterSize, field(file.data, i * clusterSize, clusterSize));
    }
    // A file replaced keeps its load address unless another is given.
    const std::uint16_t address =
        file.loadAddress.value_or(old ? static_cast<std::uint16_t>(old->item.loadAddress) : kDefaultLoadAddress);
    const std::uint16_t date = TodayWord();
    // An empty file gets first cluster 0 and owns no chain.
    const auto first = static_cast<std::uint16_t>(clusters.empty() ? 0 : clusters.front());
    const std::uint8_t attribute = file.protect ? kReadOnly : kFileAttribute;
    // The holder byte is the target directory's number; a file defines no directory, so that byte
    // is 0.
    WriteEntry(*slot, name, attribute, 0, static_cast<std::uint8_t>(directory->number), address, date, first,
               static_cast<std::uint32_t>(length));
    Note("slot " + std::to_string(*slot) + ": file " + ShownName(listed) + " in " + ShownName(directory->path) + ", " +
         (clusters.empty() ? std::string("no cluster") : "clusters " + ClusterList(clusters) + " (" +
                                                             std::to_string(clusters.size()) + ")") +
         ", address " + OctalWord(address) + ", length " + std::to_string(length) + ", date " +
         (date == 0 ? std::string("none") : FormatDate(today_)) + (file.protect ? ", read-only (attribute 0x01)" : ""));
    if (!clusters.empty())
        Note("FAT (both copies): clusters " + ClusterList(clusters) + " chained, " + std::to_string(clusters.back()) +
             " ends the chain");

    EditResult result;
    result.path = path;
    result.listedLength = static_cast<std::uint32_t>(length);
    result.listedLoadAddress = address;
    return result;
}

EditResult AndosEditor::MakeDirectory(std::wstring_view pathText) {
    if (!broken_.empty()) return EditResult::Refusal(broken_);
    const std::vector<std::wstring> components = PathComponents(pathText);
    // An empty path is the root.
    if (components.empty()) return EditResult::Refusal("the root directory exists");
    std::string refusal;
    // Every component but the last names the parent.
    const std::optional<Directory> parent = FindDirectory(components, components.size() - 1, refusal);
    if (!parent) return EditResult::Refusal(refusal);
    NameFields name;
    if (std::string why = CheckedName(components.back(), true, name); !why.empty()) return EditResult::Refusal(why);
    // A new directory is stored with its name exactly as given, since the round trip in
    // CheckedName already matched it.
    const std::wstring& listed = components.back();
    const std::wstring path = ChildPath(parent->path, listed);
    const std::vector<Entry> entries = LiveEntries();
    if (std::string why = NameTaken(entries, *parent, listed); !why.empty())
        return EditResult::Refusal(why);

    // ANDOS numbers directories one after another. Numbers that a live entry holds,
    // as its own or as its directory's, are never given again.
    std::array<bool, kLastDirectoryNumber + 1> used{};
    int highest = 0;
    // Parent numbers count too, so a number that live entries still hold as their directory's is
    // not given again even after that directory's own entry is gone.
    for (const Entry& entry : entries) {
        for (const int number : {entry.item.dirNumber, entry.item.parentDir}) {
            if (number <= 0 || number > kLastDirectoryNumber) continue;
            used[static_cast<std::size_t>(number)] = true;
            highest = std::max(highest, number);
        }
    }
    // Example: highest 7 gives 8 even if 3 is unused. Only past 255 is the lowest unused number
    // from 1 taken.
    int number = highest + 1;
    if (number > kLastDirectoryNumber) {
        number = 1;
        while (number <= kLastDirectoryNumber && used[static_cast<std::size_t>(number)]) ++number;
    }
    if (number > kLastDirectoryNumber)
        return EditResult::Refusal("no directory number left: ANDOS numbers directories 1 to 255, and all are in use");
    const std::optional<std::size_t> slot = FreeSlot();
    if (!slot) return EditResult::Refusal(NoSlot());
    // A directory entry: attribute 0x08, its own number, its parent's number, and zeros for
    // address, date, first cluster and length.
    WriteEntry(*slot, name, kDirectoryAttribute, static_cast<std::uint8_t>(number),
               static_cast<std::uint8_t>(parent->number), 0, 0, 0, 0);
    Note("slot " + std::to_string(*slot) + ": directory " + ShownName(listed) + " in " + ShownName(parent->path) + ", number " +
         std::to_string(number));
    EditResult result;
    result.path = path;
    return result;
}

EditResult AndosEditor::Delete(std::wstring_view pathText) {
    if (!broken_.empty()) return EditResult::Refusal(broken_);
    const std::vector<std::wstring> components = PathComponents(pathText);
    if (components.empty()) return EditResult::Refusal("the root directory cannot be deleted");
    std::string refusal;
    const std::optional<Directory> parent = FindDirectory(components, components.size() - 1, refusal);
    if (!parent) return EditResult::Refusal(refusal);
    const std::vector<Entry> entries = LiveEntries();
    const std::optional<Entry> entry = FindEntry(entries, *parent, components.back(), refusal);
    if (!refusal.empty()) return EditResult::Refusal(refusal);
    // Uses the disk's letter case when the entry exists.
    const std::wstring path = ChildPath(parent->path, entry ? entry->item.name : components.back());
    if (!entry) return EditResult::Refusal(ShownName(path) + " does not exist");
    // Protection stops only files from being deleted; a read-only directory may still go.
    if (ReadOnly(*entry) && entry->item.kind != KIND_DIR) return EditResult::Refusal(ShownName(path) + " is protected");
    if (entry->item.kind == KIND_DIR) {
        // Empty means that no other live entry holds this directory's number as its holder.
        for (const Entry& other : entries)
            if (other.slot != entry->slot && other.item.parentDir == entry->item.dirNumber)
                return EditResult::Refusal(ShownName(path) + " is not empty");
    }
    // A directory owns no clusters.
    const std::vector<std::uint32_t> chain = entry->item.kind == KIND_DIR ? std::vector<std::uint32_t>() : Chain(entry->item);
    for (const std::uint32_t cluster : chain) SetLink(cluster, kFreeLink);
    // Marking only the first name byte leaves the rest of the entry in place; FreeSlot can then
    // reuse the slot.
    putByte(disk_, SlotOffset(entry->slot) + kName, kDeleted);
    Note("slot " + std::to_string(entry->slot) + ": " + ShownName(path) + " deleted (first byte 0345)");
    if (!chain.empty()) Note("FAT (both copies): clusters " + ClusterList(chain) + " freed");
    EditResult result;
    result.path = path;
    return result;
}

std::optional<std::pair<AndosEditor::Entry, AndosEditor::Directory>> AndosEditor::Locate(std::wstring_view pathText,
                                                                                         std::string& refusal) const {
    const std::vector<std::wstring> components = PathComponents(pathText);
    // Callers must rule out an empty path first, since size() - 1 and back() need at least one
    // component.
    const std::optional<Directory> parent = FindDirectory(components, components.size() - 1, refusal);
    if (!parent) return std::nullopt;
    const std::optional<Entry> entry = FindEntry(LiveEntries(), *parent, components.back(), refusal);
    if (!refusal.empty()) return std::nullopt;
    if (!entry) {
        refusal = ShownName(ChildPath(parent->path, components.back())) + " does not exist";
        return std::nullopt;
    }
    return std::pair{*entry, *parent};
}

std::optional<FoundEntry> AndosEditor::Find(std::wstring_view pathText) {
    // The root is found even on a disk the constructor refused.
    if (PathComponents(pathText).empty()) return FoundEntry{L"/", true};
    if (!broken_.empty()) return std::nullopt;
    std::string refusal;
    const auto found = Locate(pathText, refusal);
    if (!found) return std::nullopt;
    return FoundEntry{ChildPath(found->second.path, found->first.item.name), found->first.item.kind == KIND_DIR};
}

// As mren and mmove do it: the name field, and byte 21, the directory that holds
// the entry. A directory keeps its own number in byte 20, so what it holds goes
// with it. FAT renames a read-only file as any other.
EditResult AndosEditor::Move(std::wstring_view pathText, std::wstring_view intoDirectory, std::wstring_view newName) {
    if (!broken_.empty()) return EditResult::Refusal(broken_);
    if (PathComponents(pathText).empty()) return EditResult::Refusal("the root directory cannot be moved");
    std::string refusal;
    const auto found = Locate(pathText, refusal);
    if (!found) return EditResult::Refusal(refusal);
    const auto& [entry, parent] = *found;
    const std::vector<std::wstring> intoComponents = PathComponents(intoDirectory);
    const std::optional<Directory> target = FindDirectory(intoComponents, intoComponents.size(), refusal);
    if (!target) return EditResult::Refusal(refusal);
    const bool directory = entry.item.kind == KIND_DIR;
    const std::wstring path = ChildPath(parent.path, entry.item.name);
    // A directory cannot go into itself or below itself, judged by equal number, equal path or a
    // path under its own.
    if (directory && (target->number == entry.item.dirNumber || target->path == path ||
                      target->path.starts_with(path + L"/")))
        return EditResult::Refusal(ShownName(path) + " cannot move into itself or below itself (" +
                                   ShownName(target->path) + ")");
    NameFields name;
    if (std::string why = CheckedName(newName, directory, name); !why.empty()) return EditResult::Refusal(why);
    const std::wstring moved = ChildPath(target->path, newName);
    // Moving to the same directory under the exact same name is refused; a change of case alone
    // passes, because NameTaken skips the entry's own slot.
    if (target->number == parent.number && newName == entry.item.name)
        return EditResult::Refusal(ShownName(path) + " has that name in that directory already: nothing to change");
    // The refusal carries the path the entry would have had.
    if (std::string why = NameTaken(LiveEntries(), *target, newName, entry.slot); !why.empty())
        return EditResult::Refusal(why, moved);

    const std::size_t at = SlotOffset(entry.slot);
    // Only the name field and the holder byte change. A moved directory keeps its byte-20 number,
    // so the entries it holds follow it.
    putField(disk_, at + kName, name.bytes.size(), name.bytes);
    putByte(disk_, at + kHoldingDir, static_cast<std::uint8_t>(target->number));
    std::string line = "slot " + std::to_string(entry.slot) + ": " + ShownName(path);
    if (newName != entry.item.name) line += " renamed " + ShownName(newName);
    if (target->number != parent.number)
        line += (newName != entry.item.name ? ", " : " ") + std::string("moved to ") + ShownName(target->path) +
                " (byte 21: " + std::to_string(parent.number) + " -> " + std::to_string(target->number) + ")";
    Note(line);
    EditResult result;
    result.path = moved;
    result.moved = {{path, moved}};
    return result;
}

EditResult AndosEditor::SetMark(std::wstring_view pathText, FileMark mark, bool on) {
    // FAT's hidden bit is no mark the listing shows on these disks, nor one ANDOS was seen to set.
    if (mark != FileMark::kProtected) return CannotOnFormat("ANDOS", "hide files: its listing shows no hidden mark");
    if (!broken_.empty()) return EditResult::Refusal(broken_);
    if (PathComponents(pathText).empty()) return EditResult::Refusal("the root directory cannot be marked");
    std::string refusal;
    const auto found = Locate(pathText, refusal);
    if (!found) return EditResult::Refusal(refusal);
    const Entry& entry = found->first;
    const std::wstring path = ChildPath(found->second.path, entry.item.name);
    // Only files carry the protection mark here.
    if (entry.item.kind == KIND_DIR) return EditResult::Refusal(ShownName(path) + " is a directory: only files are protected");
    EditResult result;
    result.path = path;
    const std::uint8_t attribute = byteAt(SlotBytes(entry.slot), kAttribute);
    // Only the read-only bit changes; the other attribute bits keep their values.
    const auto wanted = static_cast<std::uint8_t>(on ? attribute | kReadOnly : attribute & ~kReadOnly);
    // Already as wanted: a note, and no byte is written.
    if (wanted == attribute) {
        Note(ShownName(path) + (on ? " is protected already" : " is not protected") + ": nothing to change");
        return result;
    }
    putByte(disk_, SlotOffset(entry.slot) + kAttribute, wanted);
    char bytes[32];
    // One-byte values format as 12 characters, such as "0x00 -> 0x01".
    std::snprintf(bytes, sizeof bytes, "0x%02X -> 0x%02X", attribute, wanted);
    Note("slot " + std::to_string(entry.slot) + ": " + ShownName(path) + (on ? " protected" : " unprotected") +
         ", attribute " + bytes + (on ? " (read-only, as mattrib +r)" : " (as mattrib -r)"));
    return result;
}

EditResult AndosEditor::Squeeze() {
    // Always refuses, whatever the disk holds.
    return EditResult::Refusal("ANDOS keeps files in clusters: no squeeze is needed");
}

}  // namespace

std::unique_ptr<DiskEditor> CreateAndosEditor(std::vector<std::uint8_t>& disk, FileDate today) {
    // The editor keeps disk by reference, so the vector must outlive it.
    return std::make_unique<AndosEditor>(disk, today);
}

std::optional<std::vector<std::uint8_t>> MakeBlankAndosDisk(std::int64_t blocks, std::string& refusal) {
    // Only the 1600-block geometry is accepted.
    if (blocks != kBlankSectors) {
        refusal = "ANDOS disks are known only as 1600 blocks (80 tracks, 2 sides, 10 sectors), not " +
                  std::to_string(blocks);
        return std::nullopt;
    }
    // Starts all zero: the root directory and everything past each FAT's first three bytes stay
    // zero.
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(blocks) * kBlockBytes, 0);
    putText(disk, kSystemLabel, kSystemLabelText);
    putLe16(disk, kBytesPerSector, kBlankSectorBytes);
    putByte(disk, kSectorsPerCluster, kBlankSectorsPerCluster);
    putLe16(disk, kReservedSectors, kBlankReserved);
    putByte(disk, kFatCopiesByte, static_cast<std::uint8_t>(kFatCopies));
    putLe16(disk, kRootEntries, kBlankRootEntries);
    putLe16(disk, kTotalSectors, static_cast<std::uint16_t>(kBlankSectors));
    putByte(disk, kMediaByte, kBlankMedia);
    putLe16(disk, kFatSectors, kBlankFatSectors);
    putLe16(disk, kSectorsPerTrackWord, kBlankSectorsPerTrack);
    putLe16(disk, kHeadsWord, kBlankHeads);
    putText(disk, kFileSystemLabel, kFileSystemLabelText);
    // Each FAT copy starts with the media byte and two 0xFF: clusters 0 and 1 are not data.
    for (std::int64_t copy = 0; copy < kFatCopies; ++copy) {
        // The first copy starts at 512 and the second at 512 + 2 * 512 = 1536.
        const std::size_t at = kBlankReserved * kBlankSectorBytes + static_cast<std::size_t>(copy) * kBlankFatSectors * kBlankSectorBytes;
        putByte(disk, at, kBlankMedia);
        putByte(disk, at + 1, 0xFF);
        putByte(disk, at + 2, 0xFF);
    }
    return disk;
}

}  // namespace volcat
