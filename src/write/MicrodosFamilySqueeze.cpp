// Squeezing a MicroDOS-family disk. No DOS of the family has a squeeze; it keeps
// to what the format defines: a file is one run of blocks and catalogue order is
// disk order, so the files move down one after another, only their first block
// changing, and the free space after the last becomes the tail's. A bad-block
// entry or a logical disk stays where it is (a logical disk's own catalogue holds
// absolute block numbers): the files after it stay above it, and the free space
// before it stays one free entry just before it.

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "image/CFlpImage.h"
#include "write/MicrodosFamilyEditor.h"

namespace volcat {

namespace {

bool StaysInPlace(EntryRole role) { return role == EntryRole::kBad || role == EntryRole::kLogicalDisk; }

// An entry that stays in place, for the plan and refusals.
std::string Fixed(EntryRole role, std::size_t slot, const std::wstring& path) {
    if (role == EntryRole::kBad) return "the bad-block entry in slot " + std::to_string(slot);
    return "logical disk " + ShownName(path);
}

// "120", "120-130".
std::string Numbers(std::int64_t first, std::int64_t count) {
    if (count == 1) return std::to_string(first);
    return std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// The paths of the catalogue's entries as the listing gives them, for the plan.
class EntryPaths {
public:
    EntryPaths(const FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules) : rules_(rules) {
        const EntryRoleOf roleOf = rules.Shape().roleOf;
        for (const MicrodosEntry& entry : catalogue.body)
            if (roleOf(entry) == EntryRole::kDirectory) directories_.try_emplace(rules.DirectoryNumber(entry), entry);
    }

    std::wstring Of(const MicrodosEntry& entry) const {
        std::wstring path = L"/" + rules_.ListedName(entry);
        std::set<std::uint8_t> seen;
        // A parent missing or a loop of parents ends the path where it is.
        for (std::uint8_t number = entry.dirNo(); number != 0 && seen.insert(number).second;) {
            const auto found = directories_.find(number);
            if (found == directories_.end()) break;
            path = L"/" + rules_.ListedName(found->second) + path;
            number = found->second.dirNo();
        }
        return path;
    }

private:
    const MicrodosFamilyRules& rules_;
    std::map<std::uint8_t, MicrodosEntry> directories_;
};

// Moves count blocks down from block from to block to; the runs may overlap.
bool MoveBlocks(MutableByteSpan disk, std::int64_t from, std::int64_t to, std::int64_t count) {
    const auto bytes = static_cast<std::size_t>(count) * kBlockSize;
    const auto source = static_cast<std::size_t>(from) * kBlockSize;
    const auto target = static_cast<std::size_t>(to) * kBlockSize;
    if (source > disk.size() || disk.size() - source < bytes || target > disk.size() || disk.size() - target < bytes)
        return false;
    std::memmove(disk.data() + target, disk.data() + source, bytes);
    return true;
}

}  // namespace

// A tail that held the rest of the disk holds it still.
MicrodosEntry MicrodosFamilyRules::SqueezedTail(const FamilyCatalogue& catalogue, const std::vector<MicrodosEntry>&,
                                                std::int64_t end) const {
    MicrodosEntry tail = catalogue.tail.value_or(MicrodosEntry{});
    if (tail.blocks() == catalogue.size - tail.firstBlock())
        tail.setBlocks(static_cast<std::uint16_t>(catalogue.size - end));
    tail.setFirstBlock(static_cast<std::uint16_t>(end));
    return tail;
}

CatalogueFill MicrodosFamilyRules::SqueezedSlotsFill(std::size_t from, std::size_t to) const {
    return {from, std::vector<std::uint8_t>(to > from ? to - from : 0, 0)};
}

std::string SqueezeCatalogue(MutableByteSpan disk, FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules,
                             PlanLines& plan, bool& changed) {
    changed = false;
    if (catalogue.gap) return "the disk is not squeezed: " + *catalogue.gap + ", and what they hold is not known";
    const EntryRoleOf roleOf = rules.Shape().roleOf;
    const EntryPaths paths(catalogue, rules);
    std::vector<MicrodosEntry> body;
    PlanLines moved;
    PlanLines freed;
    std::int64_t position = catalogue.firstData;
    // The last free entry since the last entry that stays in place: kept for the
    // free space before the next one.
    std::optional<MicrodosEntry> lastFree;
    for (std::size_t slot = 0; slot < catalogue.body.size(); ++slot) {
        MicrodosEntry entry = catalogue.body[slot];
        const EntryRole role = roleOf(entry);
        if (role == EntryRole::kFree) {
            if (rules.ListsFreeEntry(entry))
                return "the disk is not squeezed: slot " + std::to_string(slot) + " is a free area that lists as " +
                       ShownName(paths.Of(entry)) + ", and a squeeze would take it away";
            freed.push_back("slot " + std::to_string(slot) + ": free area, " +
                            BlockRange(entry.firstBlock(), entry.blocks()) + ", removed");
            lastFree = entry;
            continue;
        }
        if (StaysInPlace(role) && entry.blocks() > 0) {
            if (entry.firstBlock() > position) {
                if (std::string why = rules.FreeBeforeFixedEntryRefusal(); !why.empty())
                    return "the disk is not squeezed: " + Fixed(role, slot, paths.Of(entry)) +
                           " has free space before it, " + why;
                if (!lastFree)
                    return "the disk is not squeezed: no free entry owns blocks " + std::to_string(position) + "-" +
                           std::to_string(entry.firstBlock() - 1);
                MicrodosEntry area = *lastFree;
                area.setFirstBlock(static_cast<std::uint16_t>(position));
                area.setBlocks(static_cast<std::uint16_t>(entry.firstBlock() - position));
                freed.push_back("slot " + std::to_string(body.size()) + ": free area, " +
                                BlockRange(area.firstBlock(), area.blocks()) + ", kept before " +
                                Fixed(role, slot, paths.Of(entry)) + ", which stays in place");
                body.push_back(area);
            }
            body.push_back(entry);
            position = entry.firstBlock() + entry.blocks();
            lastFree.reset();
            continue;
        }
        if (role == EntryRole::kDirectory) {
            entry.setFirstBlock(static_cast<std::uint16_t>(rules.SqueezedDirectoryFirst(catalogue, position)));
        } else if (!StaysInPlace(role)) {
            const std::int64_t blocks = entry.blocks();
            if (blocks > 0 && entry.firstBlock() != position) {
                if (!MoveBlocks(disk, entry.firstBlock(), position, blocks))
                    return "the disk is not squeezed: " + ShownName(paths.Of(entry)) + "'s blocks lie past the image";
                moved.push_back(ShownName(paths.Of(entry)) + ": " + (blocks == 1 ? "block " : "blocks ") +
                                Numbers(entry.firstBlock(), blocks) + " -> " + Numbers(position, blocks));
            }
            entry.setFirstBlock(static_cast<std::uint16_t>(position));
            position += blocks;
        }
        body.push_back(entry);
    }

    const bool same = body.size() == catalogue.body.size() &&
                      std::equal(body.begin(), body.end(), catalogue.body.begin(),
                                 [](const MicrodosEntry& a, const MicrodosEntry& b) { return a.raw == b.raw; });
    if (same) {
        plan.push_back("nothing to squeeze: no hole lies between the files");
        return {};
    }
    if (!catalogue.tail)
        return "the disk is not squeezed: its catalogue has no tail after its " + std::to_string(body.size()) +
               " entries to take the free space";
    const MicrodosEntry tail = rules.SqueezedTail(catalogue, body, position);

    plan.insert(plan.end(), moved.begin(), moved.end());
    plan.insert(plan.end(), freed.begin(), freed.end());
    plan.push_back("slot " + std::to_string(body.size()) + ": tail, " +
                   (tail.blocks() == catalogue.size - position ? BlockRange(position, tail.blocks())
                                                               : "first block " + std::to_string(position)));
    // The slots the catalogue gave up, from after the new tail to the old tail's end.
    const auto slots = static_cast<std::size_t>(rules.Shape().slots);
    const CatalogueFill fill = rules.SqueezedSlotsFill(SlotOffset(std::min(body.size() + 1, slots)),
                                                       SlotOffset(std::min(catalogue.body.size() + 1, slots)));
    if (!fill.bytes.empty()) {
        catalogue.fills.push_back(fill);
        plan.push_back("catalogue bytes " + std::to_string(fill.offset) + "-" +
                       std::to_string(fill.offset + fill.bytes.size() - 1) + ": " +
                       (fill.bytes.front() == 0 ? "zeros" : "filler 0" + OctalWord(fill.bytes.front()).substr(3)));
    }
    catalogue.body = std::move(body);
    catalogue.tail = tail;
    catalogue.end = position;
    changed = true;
    return {};
}

}  // namespace volcat
