#include "write/EditorFactory.h"

#include "write/AndosEditor.h"
#include "write/MkdosEditor.h"
#include "write/Rt11Editor.h"

namespace volcat {

std::unique_ptr<DiskEditor> CreateEditor(OsType type, std::vector<std::uint8_t>& disk, FileDate today) {
    switch (type) {
    case OS_RT11: return CreateRt11Editor(disk, today);
    case OS_ANDOS: return CreateAndosEditor(disk, today);
    case OS_MKDOS: return CreateMkdosEditor(disk, today);
    default: return nullptr;
    }
}

std::optional<std::vector<std::uint8_t>> MakeBlankDisk(OsType type, std::int64_t blocks, std::string& refusal) {
    switch (type) {
    case OS_RT11: return MakeBlankRt11Disk(blocks, refusal);
    case OS_ANDOS: return MakeBlankAndosDisk(blocks, refusal);
    case OS_MKDOS: return MakeBlankMkdosDisk(blocks, refusal);
    default: refusal = "VOLCAT makes blank disks of RT-11, ANDOS and MKDOS only"; return std::nullopt;
    }
}

}  // namespace volcat
