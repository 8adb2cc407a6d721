#pragma once
// Changing a disk in memory. Each writable format has an editor that takes the
// whole image's bytes, makes one change at a time to them, and says what it did.
// An editor never touches a file: the transaction around it locks the image,
// copies it, writes the changed bytes into the copy, verifies the copy through
// the readers and only then puts it in the image's place.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/FileData.h"
#include "listing/PathInImage.h"
#include "write/WriteRequest.h"

namespace volcat {

// A host file to put onto a disk.
struct FileToAdd {
    // The name on the disk: --as NAME, else the host file's name. A host name is
    // upper-cased where the format has no lower case; a name given with --as is
    // taken as it is. Either is checked against the format's field and alphabet
    // and refused, never cut, when it does not fit.
    std::wstring name;
    bool nameFromHost = false;
    std::vector<std::uint8_t> data;
    // --address, or the BK header's with --bin; empty when neither was given
    // (the format's default, 01000, where it keeps a load address). A format
    // that keeps none refuses one that was given.
    std::optional<std::uint16_t> loadAddress;
    // --protect: refused where the format has no such mark.
    bool protect = false;
    // --pages: CSIDOS3's byte 13 bits 0-6, the BK-0011M pages the file loads into.
    std::optional<std::uint8_t> pages;
};

// An entry as the editor finds it: the path the listing gives it (the disk's own
// letter case) and whether it is a directory.
struct FoundEntry {
    std::wstring path;
    bool directory = false;
};

// What an edit answers.
struct EditResult {
    // Why the edit was refused, one line for the user; empty when it was made.
    std::string refusal;
    // The entry's path as the listing gives it ("/GAMES/TETRIS.BIN"); with a
    // refusal, the path of the entry that was in the way, where one was.
    std::wstring path;
    // What the readers will list for an added file: its length (RT-11 rounds up
    // to whole blocks, the padding zero) and its load address where the format
    // keeps one.
    std::uint32_t listedLength = 0;
    std::optional<std::uint16_t> listedLoadAddress;
    // Entries a delete moved elsewhere with all they hold (a NORD directory's go to
    // its parent): each path before the change and after it.
    std::vector<std::pair<std::wstring, std::wstring>> moved;

    bool Refused() const { return !refusal.empty(); }
    static EditResult Refusal(std::string why, std::wstring at = {}) {
        EditResult result;
        result.refusal = std::move(why);
        result.path = std::move(at);
        return result;
    }
};

class DiskEditor {
public:
    virtual ~DiskEditor() = default;

    // Each changes the disk bytes the editor was made with, or answers why it
    // cannot; after a refusal the bytes may be half changed, and the caller
    // throws them away. Paths are the listing's, from the root: "/" or "" is the
    // root, "/GAMES" a directory, "/GAMES/TETRIS.BIN" an entry of it.
    // AddFile puts file into the directory at directoryPath; an entry of that name
    // there is refused unless overwrite is set, and then replaced (a protected one
    // still refused).
    virtual EditResult AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) = 0;
    // Makes the directory path names (its parent must exist).
    virtual EditResult MakeDirectory(std::wstring_view path) = 0;
    // Deletes the file or empty directory path names; a protected file is
    // refused, and a directory that holds entries unless its format's DOS moves
    // them to the directory's parent.
    virtual EditResult Delete(std::wstring_view path) = 0;
    // Gives the entry at path the name newName in the directory intoDirectory (its
    // own, or another of the same disk): the name field and the directory number
    // change, the data stays where it is. An entry of that name there is refused;
    // a directory cannot move into itself or below itself. The result's path is
    // the new one, and its moved holds the entry's paths before and after.
    virtual EditResult Move(std::wstring_view path, std::wstring_view intoDirectory, std::wstring_view newName);
    // Sets (on) or clears a file's mark; a format without that mark refuses.
    virtual EditResult SetMark(std::wstring_view path, FileMark mark, bool on);
    // Closes the holes: files move down in disk order, their bytes and every item
    // field but the start block unchanged, so that the free space becomes one
    // area (bad-block entries and logical disks stay where they are).
    virtual EditResult Squeeze();
    // The entry path names on the disk as it now stands in memory, or none.
    virtual std::optional<FoundEntry> Find(std::wstring_view path);

    // What was changed so far, a line each (the slot, the blocks or clusters, every
    // field and header word written), for --dry-run.
    const std::vector<std::string>& Plan() const { return plan_; }

protected:
    void Note(std::string line) { plan_.push_back(std::move(line)); }

private:
    std::vector<std::string> plan_;
};

// Text for the editors' plans and refusals. A name from the disk or the command
// line is shown in UTF-8 with every control character as "?", so that no name can
// break the line; QuotedName puts it in double quotes. A word is six octal digits.
std::string ShownName(std::wstring_view text);
std::string QuotedName(std::wstring_view text);
std::string OctalWord(std::uint16_t word);

// Why name cannot be a name on any disk: a control character in it, named ("a
// tab (0x09)"); empty when it holds none. No DOS can show or type one.
std::string ControlCharacterRefusal(std::wstring_view name);

// "no room for "NAME": " and the reason follows.
std::string NoRoomFor(std::wstring_view name);

// The refusal of an operation a format has no way to make: "FORMAT cannot WHAT".
EditResult CannotOnFormat(std::string_view format, std::string_view what);

}  // namespace volcat
