/*
 * Turns the members of one archive, or of one compressed image file, into a tree kept in nodes_,
 * where node 0 is the root folder and each folder maps names to node indices. Read walks the
 * reader's members and passes each to AddMember, which keeps only images and archives (their bytes
 * through store_) and builds the folders above them with FolderFor. Place puts a node under a
 * folder, replacing an earlier node of the same name. A fault_ set anywhere ends the reading.
 */
#include "archive/ArchiveContents.h"

#include <string>

#include "archive/ArchiveNames.h"
#include "listing/ImageNames.h"

namespace volcat {

namespace {
// The components joined by "/".
std::string JoinedPath(const std::vector<std::string>& path) {
    std::string joined;
    // For example {"a", "b"} gives "a/b"; a single component has no separator.
    for (const std::string& name : path) joined += (joined.empty() ? "" : "/") + name;
    return joined;
}
}  // namespace

void ArchiveContents::Read(const StoredBytes& bytes, std::string_view name, int level,
                           const struct timespec& archiveTime) {
    const bool compressedImage = IsCompressedImageName(name);
    ArchiveReader reader;
    // A compressed image is read as a single compressed file, not as an archive of members.
    if (!reader.Open(bytes, compressedImage ? ArchiveReader::Packing::kCompressedFile : ArchiveReader::Packing::kArchive)) {
        fault_ = reader.Error();
        return;
    }
    ArchiveReader::Member member;
    for (;;) {
        const ArchiveReader::Step step = reader.Next(member);
        // A clean end leaves fault_ as it is; only a reader fault falls through to record the
        // reader's error below.
        if (step == ArchiveReader::Step::kEnd) return;
        if (step == ArchiveReader::Step::kFault) break;
        // Decompressed as gunzip does by default: the name without the suffix and
        // the compressed file's time, not what the compressor may have kept.
        if (compressedImage) {
            member.name = CompressedImageMemberName(name);
            member.timeKept = false;
        }
        AddMember(reader, member, level, archiveTime);
        // A fault from AddMember keeps its own message instead of the reader's error.
        if (fault_) return;
    }
    fault_ = reader.Error();
}

void ArchiveContents::AddMember(ArchiveReader& reader, const ArchiveReader::Member& member, int level,
                                const struct timespec& archiveTime) {
    std::vector<std::string> path = SafeMemberPath(member.name);
    if (path.empty()) return;
    const std::string joinedPath = JoinedPath(path);
    if (joinedPath.size() > kLongestMemberPath) return;
    // Each component may add a node; past the bound the archive ends here.
    if (nodes_.size() + path.size() > keptMembers_ + 1) {
        fault_ = "more than " + std::to_string(keptMembers_) + " members";
        return;
    }
    // A folder member only makes its folders; it carries no data.
    if (member.kind == ArchiveReader::MemberKind::kFolder) {
        FolderFor(path);
        return;
    }
    const std::string& name = path.back();
    const bool image = IsImageExtension(LowerCaseExtension(name));
    const bool archive = !image && IsArchiveName(name);
    if (!image && !archive) return;
    // A link or a device inside an archive is never followed.
    const bool regularFile = member.kind == ArchiveReader::MemberKind::kRegularFile;
    if (archive && !regularFile) return;
    // An archive nested too deep is named in leftOutArchives_ and not read.
    if (archive && level >= kMostLevels) {
        leftOutArchives_.push_back(joinedPath);
        return;
    }

    Node node;
    // A member without a kept time takes the archive's own time.
    node.time = member.timeKept ? member.time : archiveTime;
    if (!regularFile) {
        node.kind = Kind::kUnreadableImage;
    } else {
        std::string reason;
        switch (store_.Keep(reader, member, node.stored, reason)) {
        case MemberStore::Outcome::kKept: node.kind = image ? Kind::kImage : Kind::kArchive; break;
        case MemberStore::Outcome::kFault:
            // When members depend on one another, a damaged member ends the whole archive;
            // otherwise it is noted in damagedMembers_ and the walk goes on.
            if (!reader.MembersStandAlone()) {
                fault_ = reader.Error();
                return;
            }
            damagedMembers_.push_back(joinedPath + ": " + reader.Error());
            return;
        case MemberStore::Outcome::kTooLarge:
            node.kind = image ? Kind::kUnreadableImage : Kind::kUnreadableArchive;
            node.unreadable = "larger than 1 GiB";
            break;
        case MemberStore::Outcome::kNotStored:
            node.kind = image ? Kind::kUnreadableImage : Kind::kUnreadableArchive;
            node.unreadable = "cannot keep it in a temporary file: " + reason;
            break;
        }
    }
    // The parent is every component but the last, made as needed.
    const std::size_t folder = FolderFor({path.begin(), path.end() - 1});
    Place(folder, name, std::move(node));
}

std::size_t ArchiveContents::FolderFor(const std::vector<std::string>& path) {
    std::size_t folder = 0;
    for (const std::string& name : path) {
        const auto found = nodes_[folder].entries.find(name);
        // A found name that is not a folder cannot be descended into.
        if (found != nodes_[folder].entries.end() && nodes_[found->second].kind == Kind::kFolder) {
            folder = found->second;
            continue;
        }
        // A file of that name is replaced by the folder, as unpacking would.
        Place(folder, name, Node{});
        // Place has just put the node under this name, so the lookup gives its index.
        folder = nodes_[folder].entries.at(name);
    }
    return folder;
}

void ArchiveContents::Place(std::size_t folder, const std::string& name, Node node) {
    const auto found = nodes_[folder].entries.find(name);
    if (found != nodes_[folder].entries.end()) {
        Node& earlier = nodes_[found->second];
        // A folder named again keeps what it holds.
        if (earlier.kind == Kind::kFolder && node.kind == Kind::kFolder) return;
        // A replaced image or archive gives its kept bytes back to store_ before the new node
        // takes its place.
        if (earlier.kind == Kind::kImage || earlier.kind == Kind::kArchive) store_.Drop(earlier.stored);
        earlier = std::move(node);
        return;
    }
    nodes_.push_back(std::move(node));
    // The new node was appended last, so its index is size - 1.
    nodes_[folder].entries.emplace(name, nodes_.size() - 1);
}

}  // namespace volcat
