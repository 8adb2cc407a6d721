#include "write/ChangeVerification.h"

#include <algorithm>
#include <map>
#include <set>

#include "listing/OsType.h"
#include "output/HostText.h"

namespace volcat {

namespace {

std::string Shown(const std::wstring& key) {
    // A second entry of one path is kept under its path and its number.
    const auto mark = key.find(L'\x01');
    if (mark == std::wstring::npos) return EncodeUtf8(key);
    return EncodeUtf8(key.substr(0, mark)) + " (entry " + EncodeUtf8(key.substr(mark + 1)) + ")";
}

// The path itself, or an entry under it.
bool Under(const std::wstring& key, const std::wstring& path) {
    return key == path || (key.size() > path.size() && key.starts_with(path) && (key[path.size()] == L'/' ||
                                                                                  key[path.size()] == L'\x01'));
}

bool SameItem(const CatalogItem& a, const CatalogItem& b) {
    return a.name == b.name && a.attributes == b.attributes && a.loadAddress == b.loadAddress && a.length == b.length;
}

// The item before with the marks this change set or cleared at path.
CatalogItem Remarked(CatalogItem item, const std::wstring& path, const ExpectedChange& expected) {
    for (const ExpectedChange::Mark& mark : expected.marked)
        if (mark.path == path) item.attributes = (item.attributes & ~mark.attribute) | (mark.on ? mark.attribute : 0);
    return item;
}

std::string CheckAdded(const DiskSnapshot& after, const ExpectedFile& file) {
    const auto found = after.entries.find(file.path);
    const std::string shown = EncodeUtf8(file.path);
    if (found == after.entries.end()) return shown + ": not listed";
    const SnapshotEntry& entry = found->second;
    // A file whose type makes it a logical disk (an RT-11 .DSK) lists as one.
    if (entry.directory) return shown + ": not listed as a file";
    if (static_cast<std::uint32_t>(entry.item.length) != file.listedLength)
        return shown + ": listed with " + std::to_string(static_cast<std::uint32_t>(entry.item.length)) +
               " bytes, not " + std::to_string(file.listedLength);
    if (file.listedLoadAddress && static_cast<std::uint32_t>(entry.item.loadAddress) != *file.listedLoadAddress)
        return shown + ": listed with another load address";
    std::vector<std::uint8_t> want = file.data;
    if (want.size() > file.listedLength) return shown + ": listed shorter than the host file";
    want.resize(file.listedLength, 0);
    if (!entry.read.Complete() || entry.data != want) return shown + ": data differs";
    return {};
}

}  // namespace

std::string VerifyChange(const DiskSnapshot& before, const DiskSnapshot& after, const ExpectedChange& expected) {
    if (after.osType != before.osType)
        return "the format is " + EncodeUtf8(OsTypeName(after.osType)) + ", not " + EncodeUtf8(OsTypeName(before.osType));
    if (after.imageLength != expected.imageLength)
        return "the image holds " + std::to_string(after.imageLength) + " bytes, not " +
               std::to_string(expected.imageLength);
    if (!after.usage.SafeToChange()) return "usage check: " + EncodeUtf8(after.usage.problems.front());
    // The copy may keep the unowned space the disk had, never gain any.
    if (after.usage.unownedBlocks > before.usage.unownedBlocks)
        return "usage check: " + EncodeUtf8(after.usage.unowned.front());

    // The last file added at a path is the one there.
    std::map<std::wstring, const ExpectedFile*> added;
    for (const ExpectedFile& file : expected.added) added[file.path] = &file;
    const std::set<std::wstring> made(expected.madeDirectories.begin(), expected.madeDirectories.end());
    const auto touched = [&](const std::wstring& key) {
        return added.contains(key) || made.contains(key) ||
               std::any_of(expected.deleted.begin(), expected.deleted.end(),
                           [&](const std::wstring& path) { return Under(key, path); }) ||
               std::any_of(expected.moved.begin(), expected.moved.end(),
                           [&](const auto& paths) { return Under(key, paths.first); });
    };

    const auto holdsChange = [&](const std::wstring& key) {
        const auto inside = [&](const std::wstring& path) { return path.size() > key.size() && Under(path, key); };
        return std::any_of(added.begin(), added.end(), [&](const auto& file) { return inside(file.first); }) ||
               std::any_of(made.begin(), made.end(), inside) ||
               std::any_of(expected.deleted.begin(), expected.deleted.end(), inside);
    };
    for (const auto& [key, entry] : before.entries) {
        if (touched(key)) continue;
        const auto found = after.entries.find(key);
        if (found == after.entries.end()) return Shown(key) + ": gone";
        if (!SameItem(Remarked(entry.item, key, expected), found->second.item) ||
            entry.directory != found->second.directory)
            return Shown(key) + ": entry differs";
        // Each entry within what the catalogue gives it: the data of one whose length
        // runs past its blocks lies partly in another's, which the change may touch.
        const bool same = entry.own ? entry.own == found->second.own && entry.ownRead.end == found->second.ownRead.end
                                    : entry.data == found->second.data && entry.read.end == found->second.read.end;
        // A logical disk written into holds other bytes; what it holds is checked entry by entry.
        if (!same && !((entry.item.attributes & ATTR_LOGDISK) && holdsChange(key))) return Shown(key) + ": data differs";
    }
    for (const auto& [path, file] : added)
        if (std::string differs = CheckAdded(after, *file); !differs.empty()) return differs;
    for (const std::wstring& path : made) {
        const auto found = after.entries.find(path);
        if (found == after.entries.end() || !found->second.directory) return EncodeUtf8(path) + ": not listed as a directory";
    }
    // A path deleted and then added or made again in the same change is listed.
    for (const std::wstring& path : expected.deleted)
        if (after.entries.contains(path) && !added.contains(path) && !made.contains(path)) return EncodeUtf8(path) + ": still listed";
    for (const auto& listed : after.entries) {
        const std::wstring& key = listed.first;
        const SnapshotEntry& entry = listed.second;
        if (before.entries.contains(key) || added.contains(key) || made.contains(key)) continue;
        const auto move = std::find_if(expected.moved.begin(), expected.moved.end(),
                                       [&](const auto& paths) { return Under(key, paths.second); });
        if (move == expected.moved.end()) return Shown(key) + ": listed, but not asked for";
        // What was at the old path, the same item and bytes; the moved entry itself
        // under the name it was given.
        const auto old = before.entries.find(move->first + key.substr(move->second.size()));
        if (old == before.entries.end()) return Shown(key) + ": moved, but nothing was at " + Shown(move->first);
        CatalogItem was = Remarked(old->second.item, key, expected);
        if (key == move->second) was.name = entry.item.name;
        if (!SameItem(was, entry.item) || old->second.directory != entry.directory || old->second.data != entry.data)
            return Shown(key) + ": moved, but differs from " + Shown(old->first);
    }
    for (const auto& [from, to] : expected.moved) {
        if (!after.entries.contains(to)) return Shown(to) + ": not listed where it was moved";
        // Nothing stays behind at the old path.
        for (auto left = after.entries.lower_bound(from); left != after.entries.end() && left->first.starts_with(from);
             ++left)
            if (Under(left->first, from) && !added.contains(left->first) && !made.contains(left->first) &&
                std::none_of(expected.moved.begin(), expected.moved.end(),
                             [&](const auto& paths) { return Under(left->first, paths.second); }))
                return Shown(left->first) + ": still listed where it was moved from";
        // Every entry under the old path is somewhere under the new one.
        for (auto old = before.entries.lower_bound(from); old != before.entries.end() && old->first.starts_with(from);
             ++old)
            if (Under(old->first, from) && !after.entries.contains(to + old->first.substr(from.size())))
                return Shown(old->first) + ": not listed where it was moved";
    }
    for (const ExpectedChange::Mark& mark : expected.marked) {
        const auto found = after.entries.find(mark.path);
        if (found == after.entries.end()) return Shown(mark.path) + ": not listed";
        if (((found->second.item.attributes & mark.attribute) != 0) != mark.on)
            return Shown(mark.path) + (mark.on ? ": not marked" : ": still marked");
    }
    if (expected.squeezed) {
        const DiskUsage& was = before.usage;
        const DiskUsage& is = after.usage;
        if (was.freeBlocks != is.freeBlocks)
            return "squeezed: " + std::to_string(is.freeBlocks.value_or(0)) + " blocks free, not " +
                   std::to_string(was.freeBlocks.value_or(0));
        if (is.freeAreas && was.freeAreas && *is.freeAreas > *was.freeAreas)
            return "squeezed: " + std::to_string(*is.freeAreas) + " free areas, more than before";
    }
    return {};
}

}  // namespace volcat
