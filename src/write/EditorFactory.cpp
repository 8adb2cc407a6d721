/*
 * Keeps one table of the formats VOLCAT can write. Each row holds the format's editor maker, its
 * blank-disk maker and whether paths may lead into its logical disks. Every question about
 * writable formats is answered by a search of that table. A format not in the table gets no editor
 * and no blank disk, and a refusal that names the formats the table holds.
 */
#include "write/EditorFactory.h"

#include <algorithm>
#include <iterator>

#include "output/HostText.h"
#include "write/AndosEditor.h"
#include "write/AodosEditor.h"
#include "write/Csidos3Editor.h"
#include "write/MkdosEditor.h"
#include "write/NordEditor.h"
#include "write/Rt11Editor.h"

namespace volcat {

namespace {

// One row per writable format; editor and blank are plain function pointers, so the table can be a
// constexpr array.
struct WritableFormat {
    OsType type;
    std::unique_ptr<DiskEditor> (*editor)(std::vector<std::uint8_t>& disk, FileDate today);
    std::optional<std::vector<std::uint8_t>> (*blank)(std::int64_t blocks, std::string& refusal);
    // A path may lead into a logical disk of the same format.
    bool intoLogicalDisks;
};

// The formats VOLCAT writes, in the order messages name them.
constexpr WritableFormat kWritableFormats[] = {
    {OS_RT11, CreateRt11Editor, MakeBlankRt11Disk, false},
    {OS_ANDOS, CreateAndosEditor, MakeBlankAndosDisk, false},
    {OS_MKDOS, CreateMkdosEditor, MakeBlankMkdosDisk, false},
    {OS_AODOS, CreateAodosEditor, MakeBlankAodosDisk, false},
    {OS_CSIDOS3, CreateCsidos3Editor, MakeBlankCsidos3Disk, false},
    {OS_NORD, CreateNordEditor, MakeBlankNordDisk, true},
};

// The row of type, found by a linear search, or null when type is not in the table.
const WritableFormat* Find(OsType type) {
    const auto found = std::find_if(std::begin(kWritableFormats), std::end(kWritableFormats),
                                    [type](const WritableFormat& format) { return format.type == type; });
    return found == std::end(kWritableFormats) ? nullptr : found;
}

}  // namespace

std::unique_ptr<DiskEditor> CreateEditor(OsType type, std::vector<std::uint8_t>& disk, FileDate today) {
    const WritableFormat* format = Find(type);
    return format ? format->editor(disk, today) : nullptr;
}

std::optional<std::vector<std::uint8_t>> MakeBlankDisk(OsType type, std::int64_t blocks, std::string& refusal) {
    if (const WritableFormat* format = Find(type)) return format->blank(blocks, refusal);
    // The refusal names the formats from the same table, so it stays in step with what can be
    // made.
    refusal = "VOLCAT makes blank disks of " + WritableFormatNames() + " only";
    return std::nullopt;
}

bool WritesFormat(OsType type) { return Find(type) != nullptr; }

bool WritesIntoLogicalDisks(OsType type) {
    const WritableFormat* format = Find(type);
    return format && format->intoLogicalDisks;
}

std::string WritableFormatNames() {
    std::string names;
    const std::size_t count = std::size(kWritableFormats);
    for (std::size_t i = 0; i < count; ++i) {
        // A comma between names and "and" before the last: three names give "A, B and C", and a
        // single name stands alone.
        if (i > 0) names += i + 1 == count ? " and " : ", ";
        names += EncodeUtf8(OsTypeName(kWritableFormats[i].type));
    }
    return names;
}

}  // namespace volcat
