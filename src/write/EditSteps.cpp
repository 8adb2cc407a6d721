/*
 * Runs the steps of one write request on a DiskEditor and records in an ExpectedChange what each
 * step did, so the changed copy can later be checked against it. EditInMemory picks the step by
 * the request's mode. Adding walks the collected host items in order and maps each host folder to
 * the disk directory made for it. Deleting with contents walks the snapshot taken before the
 * change to find what lies under a directory. Where the editor reports the path it listed an entry
 * under, that path, not the one asked for, is the one recorded.
 */
#include "write/EditSteps.h"

#include <algorithm>
#include <map>

#include "output/HostText.h"

namespace volcat {

namespace {

// Joins without doubling the slash at the root: "/" and "GAMES" give "/GAMES", and "/GAMES" and
// "TETRIS.BIN" give "/GAMES/TETRIS.BIN".
std::wstring ChildPath(const std::wstring& directory, const std::wstring& name) {
    return directory == L"/" ? L"/" + name : directory + L"/" + name;
}

// Drops the last component and joins the rest again, so "/GAMES/TETRIS.BIN" gives "/GAMES", while
// "/GAMES" and the root both give "/".
std::wstring ParentPath(const std::wstring& path) {
    std::vector<std::wstring> components = PathComponents(path);
    if (!components.empty()) components.pop_back();
    std::wstring parent;
    for (const std::wstring& component : components) parent += L"/" + component;
    return parent.empty() ? L"/" : parent;
}

// A directory that exists or is made, by its listed path; a file in the way refuses.
std::string EnsureDirectory(DiskEditor& editor, const std::wstring& path, ExpectedChange& expected,
                            std::wstring& listed) {
    // An existing directory is taken as it is and not recorded as made; listed gets the path the
    // editor found it under, which may differ from the one asked for.
    if (const std::optional<FoundEntry> found = editor.Find(path)) {
        if (!found->directory) return ShownName(found->path) + " exists and is no directory";
        listed = found->path;
        return {};
    }
    const EditResult result = editor.MakeDirectory(path);
    if (result.Refused()) return result.refusal;
    // An editor that reports no path leaves the asked-for path as the one recorded.
    listed = result.path.empty() ? path : result.path;
    expected.madeDirectories.push_back(listed);
    return {};
}

std::string AddItems(DiskEditor& editor, std::vector<std::uint8_t>& disk, const WriteRequest& request,
                     const std::vector<HostItem>& items, ExpectedChange& expected) {
    std::vector<std::string> refusals;
    // The directory of each host folder taken so far, by the folders that lead to it;
    // what a folder that could not be made holds is skipped (the folder is named).
    std::map<std::vector<std::wstring>, std::wstring> directories;
    // Items at the top level (no folders) go into the directory of --into, or into the root when
    // it is not given.
    directories[{}] = NormalPath(DecodeHostPathAsGiven(request.into.value_or("/")));
    for (const HostItem& item : items) {
        // Items come in the order the collector took them, each folder before its contents, so a
        // folder's directory is already in the map when its files come.
        const auto where = directories.find(item.folders);
        if (where == directories.end()) continue;
        // A refused step may leave the bytes half changed: the next step starts from
        // the disk as the steps before it left it, so that every refusal is found.
        std::vector<std::uint8_t> saved;
        // With a single item no step runs after a refusal, so no copy is taken; saved stays empty
        // and the restore below is skipped.
        if (items.size() > 1) saved = disk;
        std::string refusal;
        if (item.folder) {
            std::wstring listed;
            refusal = EnsureDirectory(editor, ChildPath(where->second, item.folderName), expected, listed);
            if (refusal.empty()) {
                std::vector<std::wstring> folders = item.folders;
                folders.push_back(item.folderName);
                // What lies inside this folder finds its directory under the key of the folders
                // leading to it plus this folder's name.
                directories[folders] = listed;
            }
        } else {
            const EditResult result = editor.AddFile(where->second, item.file, request.overwrite);
            // Two files of this run at one path: the second would replace the first, or
            // be refused as though the disk had held it.
            if (std::any_of(expected.added.begin(), expected.added.end(),
                            [&](const ExpectedFile& added) { return added.path == result.path; }))
                refusal = ShownName(result.path) + " is given twice: two files of this change would have that path";
            else if (result.Refused())
                refusal = result.refusal;
            else
                expected.added.push_back({result.path, item.file.data, result.listedLength, result.listedLoadAddress});
        }
        if (refusal.empty()) continue;
        refusals.push_back(refusal);
        // Only this step's partial changes are undone; the bytes written by earlier steps that
        // went on stay.
        if (!saved.empty()) disk = std::move(saved);
    }
    std::string joined;
    // One refusal per line; empty when every item went on.
    for (const std::string& refusal : refusals) joined += (joined.empty() ? "" : "\n") + refusal;
    return joined;
}

// Without --parents only the last component is made, and the editor answers for a missing parent.
// With it, each component from the root is found or made in turn, and the walk goes on from the
// path the editor listed, so a name the editor changes carries into the next component.
std::string MakeDirectories(DiskEditor& editor, const std::wstring& path, bool parents, ExpectedChange& expected) {
    if (!parents) {
        const EditResult result = editor.MakeDirectory(path);
        if (result.Refused()) return result.refusal;
        expected.madeDirectories.push_back(result.path.empty() ? path : result.path);
        return {};
    }
    std::wstring listed = L"/";
    for (const std::wstring& component : PathComponents(path))
        if (std::string why = EnsureDirectory(editor, ChildPath(listed, component), expected, listed); !why.empty())
            return why;
    return {};
}

// Deleting something this change added or made cancels that expectation, so an add and then a
// delete of one path expects only the deletion; entries the editor reports as moved by the
// deletion are recorded too.
std::string DeleteOne(DiskEditor& editor, const std::wstring& path, ExpectedChange& expected) {
    const EditResult result = editor.Delete(path);
    if (result.Refused()) return result.refusal;
    const std::wstring deleted = result.path.empty() ? path : result.path;
    // What this change put there before is gone again.
    std::erase_if(expected.added, [&](const ExpectedFile& file) { return file.path == deleted; });
    std::erase(expected.madeDirectories, deleted);
    expected.deleted.push_back(deleted);
    expected.moved.insert(expected.moved.end(), result.moved.begin(), result.moved.end());
    return {};
}

// A directory's entries, the deepest first, then the directory itself. A logical
// disk inside is one entry: what it holds goes with it.
std::string DeleteWithContents(DiskEditor& editor, const std::wstring& path, const DiskSnapshot& before,
                               ExpectedChange& expected) {
    const std::optional<FoundEntry> found = editor.Find(path);
    // A path that is not found, or is a file, goes straight to DeleteOne, which deletes the one
    // entry or returns the editor's refusal.
    if (!found || !found->directory) return DeleteOne(editor, path, expected);
    if (found->path == L"/") return "the root cannot be deleted";
    const std::wstring prefix = found->path + L"/";
    std::vector<std::wstring> inside;
    std::wstring logicalDisk;
    // The snapshot's keys are sorted, so every entry under prefix lies in one run that starts at
    // lower_bound, and the walk ends at the first key outside it.
    for (auto entry = before.entries.lower_bound(prefix);
         entry != before.entries.end() && entry->first.starts_with(prefix); ++entry) {
        // Drops the "\x01" and number that a repeated path carries in its key, so a second entry
        // of the same path is deleted by its plain path.
        const std::wstring entryPath = entry->first.substr(0, entry->first.find(L'\x01'));
        // Entries under the logical disk met last are skipped, because they go with it; the first
        // entry outside it clears the marker, and another logical disk sets it again.
        if (!logicalDisk.empty() && entryPath.starts_with(logicalDisk)) continue;
        logicalDisk.clear();
        if (entry->second.item.attributes & ATTR_LOGDISK) logicalDisk = entryPath + L"/";
        inside.push_back(entryPath);
    }
    // A path sorts before every path under it: backwards, entries go before their directory.
    for (auto entry = inside.rbegin(); entry != inside.rend(); ++entry)
        if (std::string why = DeleteOne(editor, *entry, expected); !why.empty()) return why;
    // The directory goes last, once its contents are gone, under the path the editor found it by.
    return DeleteOne(editor, found->path, expected);
}

std::string MoveEntry(DiskEditor& editor, const WriteRequest& request, const std::wstring& path,
                      ExpectedChange& expected) {
    const std::vector<std::wstring> components = PathComponents(path);
    if (components.empty()) return "the root cannot be moved";
    // Without --into the entry stays in its own directory, and without --as it keeps its own name,
    // so a move with neither passes the entry's own place to the editor.
    const std::wstring into = request.into ? NormalPath(DecodeHostPathAsGiven(*request.into)) : ParentPath(path);
    const std::wstring name = request.diskName ? DecodeHostPathAsGiven(*request.diskName) : components.back();
    if (name.find(L'/') != std::wstring::npos) return "name " + QuotedName(name) + " does not fit: it holds a \"/\"";
    if (name.empty()) return "an empty name does not fit";
    const EditResult result = editor.Move(path, into, name);
    if (result.Refused()) return result.refusal;
    expected.moved.insert(expected.moved.end(), result.moved.begin(), result.moved.end());
    return {};
}

}  // namespace

std::string EditInMemory(DiskEditor& editor, std::vector<std::uint8_t>& disk, const WriteRequest& request,
                         const std::vector<HostItem>& items, const DiskSnapshot& before, ExpectedChange& expected) {
    // Every mode but add and squeeze works on this one path.
    const std::wstring path = NormalPath(DecodeHostPathAsGiven(request.pathInImage));
    switch (request.mode) {
    case WriteMode::kAdd: return AddItems(editor, disk, request, items, expected);
    case WriteMode::kMakeDirectory: return MakeDirectories(editor, path, request.parents, expected);
    case WriteMode::kDelete:
        return request.withContents ? DeleteWithContents(editor, path, before, expected)
                                    : DeleteOne(editor, path, expected);
    case WriteMode::kMove: return MoveEntry(editor, request, path, expected);
    case WriteMode::kMark: {
        const EditResult result = editor.SetMark(path, request.mark, request.markOn);
        if (result.Refused()) return result.refusal;
        // Any mark other than protected is recorded as the hidden attribute.
        expected.marked.push_back({result.path.empty() ? path : result.path,
                                   request.mark == FileMark::kProtected ? ATTR_PROTECTED : ATTR_HIDDEN,
                                   request.markOn});
        return {};
    }
    case WriteMode::kSqueeze: {
        const EditResult result = editor.Squeeze();
        if (result.Refused()) return result.refusal;
        expected.squeezed = true;
        return {};
    }
    default: return "nothing to change";
    }
}

// Joins the components PathComponents gives, each behind a slash; when there are none, the result
// is the root.
std::wstring NormalPath(std::wstring_view path) {
    std::wstring normal;
    for (const std::wstring& component : PathComponents(path)) normal += L"/" + component;
    return normal.empty() ? L"/" : normal;
}

}  // namespace volcat
