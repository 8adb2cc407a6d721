#pragma once
// What the catalogue needs of one archive, read in one pass: its members as a
// tree of folders in the byte order of their names, as unpacking the archive
// would leave them (a name that repeats is its last copy), with the bytes of its
// image members and of the archives inside it. Other members are passed over.

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/MemberStore.h"
#include "image/StoredBytes.h"

namespace volcat {

class ArchiveContents {
public:
    // An archive inside an archive is catalogued down to this level (the archive
    // in a folder is level 1); deeper ones are left out.
    static constexpr int kMostLevels = 4;
    // A member whose path would be longer than a host path can be (PATH_MAX) is
    // left out, as unpacking would leave it out.
    static constexpr std::size_t kLongestMemberPath = 4095;

    enum class Kind {
        kFolder,
        kImage,
        // An image member that is not a regular file, or that could not be kept.
        kUnreadableImage,
        kArchive,
        // An archive member that could not be kept; unreadable gives the reason.
        kUnreadableArchive,
    };
    struct Node {
        Kind kind = Kind::kFolder;
        // Folder: its entries by name, in byte order.
        std::map<std::string, std::size_t> entries;
        std::size_t stored = 0;
        std::string unreadable;
        // The member's time, or the archive's where the member keeps none.
        struct timespec time {};
    };

    explicit ArchiveContents(const MemberLimits& limits = {}) : store_(limits), keptMembers_(limits.keptMembers) {}

    // Reads the archive named name (its last path component) at the given level,
    // whose members without a time of their own take archiveTime. A compressed
    // image is an archive of one member, the image named without the suffix.
    void Read(const StoredBytes& bytes, std::string_view name, int level, const struct timespec& archiveTime);
    // Read alone could not read it whole: the members before the fault are kept.
    const std::optional<std::string>& Fault() const { return fault_; }
    // Members whose data was damaged in an archive that went on past them (a zip
    // read through its central directory): "path: reason" each, in archive order.
    const std::vector<std::string>& DamagedMembers() const { return damagedMembers_; }
    // Archives inside it that lie past the deepest level catalogued, by their
    // paths inside it.
    const std::vector<std::string>& LeftOutArchives() const { return leftOutArchives_; }

    const Node& Root() const { return nodes_.front(); }
    const Node& At(std::size_t index) const { return nodes_.at(index); }
    StoredBytes Bytes(const Node& node) const { return store_.Bytes(node.stored); }

private:
    void AddMember(ArchiveReader& reader, const ArchiveReader::Member& member, int level,
                   const struct timespec& archiveTime);
    // The folder that holds path's last component, made as needed.
    std::size_t FolderFor(const std::vector<std::string>& path);
    // Puts node as name in folder, replacing an earlier member of that name.
    void Place(std::size_t folder, const std::string& name, Node node);

    std::vector<Node> nodes_{Node{}};
    MemberStore store_;
    std::size_t keptMembers_;
    std::optional<std::string> fault_;
    std::vector<std::string> damagedMembers_;
    std::vector<std::string> leftOutArchives_;
};

}  // namespace volcat
