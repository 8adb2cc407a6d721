// --archives by the real binary. The rule every case is held to: an archive is
// catalogued exactly as a subfolder of its own name holding its members, so
// `volcat --archives -r F` writes the same bytes as `volcat -r F2`, where F2 is F
// with every archive unpacked into such a folder. Both trees are laid out from one
// description, each under its own working folder with the same relative name, so
// that the paths in both catalogues are the same text.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/ExtractionSupport.h"
#include "support/ArchiveBuilder.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// A file, folder or archive laid in a host folder or packed in an archive.
struct Node {
    enum class Type { kFile, kFolder, kArchive, kSymlink, kFifo };
    Type type = Type::kFile;
    std::string path = {};      // as stored: inside an archive it may climb
    std::string unpacked = {};  // where unpacking puts it, if not at path
    std::string bytes = {};     // a file's
    const ArchiveKind* kind = nullptr;  // an archive's
    std::vector<Node> members = {};     // an archive's

    const std::string& UnpackedPath() const { return unpacked.empty() ? path : unpacked; }
};

std::string Bytes(const DiskBuilder& disk) { return {disk.bytes().begin(), disk.bytes().end()}; }

Node File(const std::string& path, const std::string& bytes, const std::string& unpacked = {}) {
    return {Node::Type::kFile, path, unpacked, bytes};
}
Node Image(const std::string& path, const DiskBuilder& disk, const std::string& unpacked = {}) {
    return File(path, Bytes(disk), unpacked);
}
Node Folder(const std::string& path) { return {Node::Type::kFolder, path}; }
Node Symlink(const std::string& path) { return {Node::Type::kSymlink, path}; }
Node Fifo(const std::string& path) { return {Node::Type::kFifo, path}; }
Node Archive(const std::string& path, const ArchiveKind& kind, std::vector<Node> members) {
    return {Node::Type::kArchive, path, {}, {}, &kind, std::move(members)};
}

// Archives inside archives are read this deep; the outermost is level 1.
constexpr int kArchiveLevels = 4;

std::string Pack(const Node& archive) {
    std::vector<ArchiveMember> members;
    for (const Node& node : archive.members) {
        switch (node.type) {
            case Node::Type::kFile: members.push_back({node.path, ArchiveMember::Type::kFile, node.bytes}); break;
            case Node::Type::kFolder: members.push_back({node.path, ArchiveMember::Type::kFolder}); break;
            case Node::Type::kArchive: members.push_back({node.path, ArchiveMember::Type::kFile, Pack(node)}); break;
            case Node::Type::kSymlink:
                members.push_back({node.path, ArchiveMember::Type::kSymlink, {}, "zz.img"});
                break;
            case Node::Type::kFifo: members.push_back({node.path, ArchiveMember::Type::kFifo}); break;
        }
    }
    return PackArchive(*archive.kind, members);
}

void WriteMemberFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
    SetModificationTime(path, {kMemberTime, 0});
}

// The folder as it is stored: archives packed.
void LayPacked(const fs::path& top, const std::vector<Node>& nodes) {
    fs::create_directories(top);
    for (const Node& node : nodes) {
        if (node.type == Node::Type::kFolder) fs::create_directories(top / node.path);
        if (node.type == Node::Type::kFile) WriteMemberFile(top / node.path, node.bytes);
        if (node.type == Node::Type::kArchive) WriteMemberFile(top / node.path, Pack(node));
    }
}

// The folder with every archive unpacked into a folder of its own name, as far as
// archives are read. A member that is no regular file stands as a FIFO, which the
// folder scan never opens either.
void LayUnpacked(const fs::path& top, const std::vector<Node>& nodes, int level = 0) {
    fs::create_directories(top);
    for (const Node& node : nodes) {
        const fs::path path = top / node.UnpackedPath();
        switch (node.type) {
            case Node::Type::kFile: WriteMemberFile(path, node.bytes); break;
            case Node::Type::kFolder: fs::create_directories(path); break;
            case Node::Type::kArchive:
                if (level < kArchiveLevels) LayUnpacked(path, node.members, level + 1);
                break;
            case Node::Type::kSymlink:
            case Node::Type::kFifo:
                fs::create_directories(path.parent_path());
                fs::remove(path);
                ::mkfifo(path.c_str(), 0644);
                break;
        }
    }
}

struct Lists {
    int exitCode = -1;
    std::string list;
    std::string text;
};

// Runs volcat in cwd and takes both lists away. The operand comes last; the list
// names after the options, so that -c does not rename the list.
Lists Catalogue(const fs::path& cwd, std::vector<std::string> arguments) {
    arguments.insert(arguments.end() - 1, {"-l", "out.lst", "-t", "out.txt"});
    const VolcatRun run = RunVolcat(cwd, arguments);
    Lists lists{run.exitCode, ReadFileBytes(cwd / "out.lst"), ReadFileBytes(cwd / "out.txt")};
    fs::remove(cwd / "out.lst");
    fs::remove(cwd / "out.txt");
    return lists;
}

// F as stored under one working folder, F unpacked under another: both are
// catalogued by the same relative name.
class TwoFolders {
public:
    fs::path PackedF() const { return packed_ / "F"; }
    fs::path UnpackedF() const { return unpacked_ / "F"; }
    const fs::path& PackedTop() const { return packed_.path(); }
    const fs::path& UnpackedTop() const { return unpacked_.path(); }

    Lists Packed(const std::vector<std::string>& options, const std::string& operand = "F") const {
        std::vector<std::string> arguments = {"--archives"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(operand);
        return Catalogue(packed_.path(), arguments);
    }
    Lists Unpacked(const std::vector<std::string>& options) const {
        std::vector<std::string> arguments = {"-r"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("F");
        return Catalogue(unpacked_.path(), arguments);
    }

private:
    TempDir packed_;
    TempDir unpacked_;
};

// Both folders laid out from one description.
class ArchiveRule : public TwoFolders {
public:
    explicit ArchiveRule(const std::vector<Node>& nodes) {
        LayPacked(PackedF(), nodes);
        LayUnpacked(UnpackedF(), nodes);
    }
};

const std::vector<std::vector<std::string>> kModes = {{"-r"}, {"-r", "-c"}, {"-r", "--utf8"}};

std::string Describe(const std::vector<std::string>& options) {
    std::string text;
    for (const std::string& option : options) text += option + " ";
    return text;
}

void ExpectSameAsUnpacked(const TwoFolders& rule, const std::string& what,
                          const std::vector<std::vector<std::string>>& modes = kModes) {
    for (const std::vector<std::string>& mode : modes) {
        const Lists packed = rule.Packed(mode);
        const Lists unpacked = rule.Unpacked(mode);
        EXPECT_EQ(packed.exitCode, 0) << what << " " << Describe(mode);
        EXPECT_FALSE(unpacked.list.empty() || unpacked.text.empty()) << what << " " << Describe(mode);
        EXPECT_EQ(packed.list, unpacked.list) << what << " " << Describe(mode);
        EXPECT_EQ(packed.text, unpacked.text) << what << " " << Describe(mode);
    }
}

// Two extracted trees hold the same paths, kinds, and files of the same bytes and
// times (the folders made for the scan are made at any time).
void ExpectSameExtraction(const HostTree& got, const HostTree& want) {
    std::vector<std::string> gotPaths, wantPaths;
    for (const auto& [path, entry] : got) gotPaths.push_back(path);
    for (const auto& [path, entry] : want) wantPaths.push_back(path);
    EXPECT_EQ(gotPaths, wantPaths);
    for (const auto& [path, entry] : want) {
        const auto other = got.find(path);
        if (other == got.end()) continue;
        EXPECT_EQ(other->second.kind, entry.kind) << path;
        if (entry.kind != HostEntry::Kind::kFile) continue;
        EXPECT_TRUE(other->second.bytes == entry.bytes) << path;
        EXPECT_TRUE(SameTime(other->second.modified, entry.modified)) << path;
    }
}

DiskBuilder AndosDisk() {
    BuiltDisk disk = FatDisk("ANDOS");
    PutFatEntry(disk.bytes, 0, {L"README", L"TXT", 0, 0, 0, FatDate({1997, 6, 12}), 2, 3000});
    FatFile(disk, "README.TXT", {2, 3}, 3000, 0, Day{1997, 6, 12});
    return disk.bytes;
}

DiskBuilder Rt11Disk() {
    DiskBuilder disk(24 * kDiskBlock);
    Rt11Directory(disk, {{"GAME", "SAV", 2, Rt11Date({1990, 3, 4})}});
    return disk;
}

// A chain of archives of one kind, each holding an image and the next, from level
// `level` down to a fifth level that is left out.
Node NestedArchives(const ArchiveKind& kind, int level) {
    std::vector<Node> members = {Image("level" + std::to_string(level) + ".img", OneFileDisk().bytes)};
    if (level <= kArchiveLevels) members.push_back(NestedArchives(kind, level + 1));
    return Archive("n" + std::to_string(level) + kind.extension, kind, members);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Images of several formats, inner folders given and implied, an empty folder,
// folders named like archives and images, a member that is no image, archives
// down to the level left out; stored out of order. Beside the archive: an image,
// real subfolders, a file, a second archive whose extension is in capitals.
std::vector<Node> Collection(const ArchiveKind& kind) {
    std::vector<Node> games = {
        Image("zz.img", OneFileDisk().bytes),
        Image("inner/deep/rt11.dsk", Rt11Disk()),
        Folder("inner/"),
        Folder("empty/"),
        File("readme.txt", "not an image"),
        Image("HC.BKD", HcdosDisk().bytes),
        Image("andos.img", AndosDisk()),
        Image("micro.img", MicrodosDisk().bytes),
        NestedArchives(kind, 2),
        Image("folder.zip/in.img", OneFileDisk().bytes),  // member folders are folders, whatever their names
        Folder("folder.img/"),
        Image("folder.img/in.img", OneFileDisk().bytes),
    };
    return {
        Image("A.img", MicrodosDisk().bytes),
        Image("b/in.img", OneFileDisk().bytes),
        Image("real.zip/in.img", OneFileDisk().bytes),  // a folder, not an archive
        File("c.txt", "text"),
        Archive("GAMES" + kind.extension, kind, games),
        Archive("UPPER" + Upper(kind.extension), kind, {Image("u.img", OneFileDisk().bytes)}),
    };
}

// members in an archive of kind after an image member, beside an image on the host.
std::vector<Node> Beside(const ArchiveKind& kind, std::vector<Node> members) {
    members.insert(members.begin(), Image("zz.img", OneFileDisk().bytes));
    return {Image("A.img", MicrodosDisk().bytes), Archive("GAMES" + kind.extension, kind, members)};
}

const std::vector<std::vector<std::string>> kListMode = {{"-r"}};

// ---------------------------------------------------------------- the rule

TEST(Archives, EveryKindIsCataloguedAsTheFolderItUnpacksTo) {
    for (const ArchiveKind& kind : AllArchiveKinds()) {
        SCOPED_TRACE(kind.name);
        ExpectSameAsUnpacked(ArchiveRule(Collection(kind)), kind.name);
    }
}

// Climbing and empty components are dropped, so such members land where
// unpacking puts them, and take their places in the order of the names shown.
TEST(Archives, NamesThatClimbAreShownWithoutTheClimbingParts) {
    for (const ArchiveKind& kind : AllArchiveKinds()) {
        SCOPED_TRACE(kind.name);
        ExpectSameAsUnpacked(ArchiveRule(Beside(kind, {
                                                          Image("../up.img", OneFileDisk().bytes, "up.img"),
                                                          Image("/abs/root.img", Rt11Disk(), "abs/root.img"),
                                                          Image("a//b/twice.img", OneFileDisk().bytes, "a/b/twice.img"),
                                                          Image("./dot.img", OneFileDisk().bytes, "dot.img"),
                                                          Image("inner/./x/../y.img", OneFileDisk().bytes,
                                                                "inner/x/y.img"),
                                                      })),
                             kind.name, kListMode);
    }
}

TEST(Archives, ANameGivenTwiceIsListedOnceAsItsLastCopy) {
    for (const ArchiveKind& kind : AllArchiveKinds()) {
        SCOPED_TRACE(kind.name);
        ExpectSameAsUnpacked(ArchiveRule(Beside(kind, {Image("same.img", HcdosDisk().bytes),
                                                       Image("inner/same.img", Rt11Disk()),
                                                       Image("same.img", MicrodosDisk().bytes)})),
                             kind.name, kListMode);
    }
}

// A symbolic link (here to an image beside it) or a FIFO named like an image is
// never followed: its Read Error line, as such files get on the host.
TEST(Archives, AMemberThatIsNoRegularFileIsAReadError) {
    for (const ArchiveKind& kind : AllArchiveKinds()) {
        SCOPED_TRACE(kind.name);
        std::vector<Node> special = {Symlink("link.img")};
        if (kind.keepsSpecialFiles) special.push_back(Fifo("fifo.img"));
        const ArchiveRule rule(Beside(kind, special));
        ExpectSameAsUnpacked(rule, kind.name, kListMode);
        EXPECT_NE(rule.Packed({}).text.find("\r\nlink.img = Read Error!\r\n"), std::string::npos);
    }
}

// Tar names are raw bytes: UTF-8 where they are valid UTF-8, else code page 1251,
// as host names are read.
TEST(Archives, TarNamesAreReadAsHostNames) {
    const ArchiveKind& tar = AllArchiveKinds()[3];
    ExpectSameAsUnpacked(ArchiveRule(Beside(tar, {Image("\xC8\xE3\xF0\xFB/1251.img", OneFileDisk().bytes),
                                                  Image("\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA.img", Rt11Disk()),
                                                  Image("ctl\x01.img", OneFileDisk().bytes)})),
                         tar.name);
}

TEST(Archives, ArchivesOfOtherKindsNestInAZip) {
    std::vector<Node> members = {Image("top.img", OneFileDisk().bytes)};
    for (const ArchiveKind& kind : AllArchiveKinds())
        members.push_back(Archive(kind.name + kind.extension, kind,
                                  {Image("in/" + kind.name + ".img", MicrodosDisk().bytes)}));
    ExpectSameAsUnpacked(ArchiveRule({Archive("all.zip", ZipDeflated(), members)}), "mixed");
}

// The lines themselves, byte for byte: the archive's folder line, its images with
// the archive in their path, its inner folder, and the table's "Image Path".
TEST(Archives, AnArchiveIsAFolderLineAndItsImagesInBothLists) {
    const ArchiveRule rule({Archive("GAMES.zip", ZipDeflated(),
                                    {Image("sub/ONE.IMG", OneFileDisk().bytes), File("notes.txt", "x")})});
    const std::string image = kSeparator + "\nONE.img = Size: 6144; Format: MicroDOS\n"
                              "[+]ONE.img/\n   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n";
    const Lists list = rule.Packed({});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.list, Expected("F\n\n\nF/GAMES.zip\n\n\nF/GAMES.zip/sub\n" + image + "\n\n"));
    EXPECT_EQ(list.text, Expected("F\n\n\nF/GAMES.zip\n\n\nF/GAMES.zip/sub\n" + kSeparator +
                                  "\nONE.img\n[+]ONE.img/\n\tONE\n\n\n\n"));
    const Lists table = rule.Packed({"-c"});
    EXPECT_EQ(table.list,
              Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n"
                       "F/GAMES.zip/sub/; ONE.img; MicroDOS; No; No; /; ONE; 0001; 001000; 000144\n"));
}

TEST(Archives, WithoutTheOptionArchivesAreFilesLikeAnyOther) {
    const std::vector<Node> nodes = Collection(TarGz());
    TempDir withArchives, without;
    LayPacked(withArchives / "F", nodes);
    std::vector<Node> plain;
    for (const Node& node : nodes)
        if (node.type != Node::Type::kArchive) plain.push_back(node);
    LayPacked(without / "F", plain);
    for (const std::vector<std::string>& mode : kModes) {
        std::vector<std::string> arguments = mode;
        arguments.push_back("F");
        const Lists a = Catalogue(withArchives.path(), arguments);
        const Lists b = Catalogue(without.path(), arguments);
        EXPECT_EQ(a.list, b.list) << Describe(mode);
        EXPECT_EQ(a.text, b.text) << Describe(mode);
    }
}

// Without -r an archive is still part of the folder it sits in, with its inner
// folders and the archives inside it; real subfolders are not scanned.
TEST(Archives, WithoutRecursionTheStartFoldersArchivesAreStillCatalogued) {
    const ArchiveKind& zip = ZipDeflated();
    const std::vector<Node> archives = {
        Image("A.img", MicrodosDisk().bytes),
        Archive("GAMES.zip", zip, {Image("in/x.img", OneFileDisk().bytes), NestedArchives(zip, 2)}),
    };
    std::vector<Node> withSubfolder = archives;
    withSubfolder.push_back(Image("sub/hidden.img", OneFileDisk().bytes));
    withSubfolder.push_back(Archive("sub/deeper.zip", zip, {Image("y.img", OneFileDisk().bytes)}));
    const ArchiveRule packed(withSubfolder);
    const ArchiveRule unpacked(archives);
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"-c"}}) {
        const Lists a = packed.Packed(mode);
        std::vector<std::string> recursive = mode;
        const Lists b = unpacked.Unpacked(recursive);
        EXPECT_EQ(a.exitCode, 0);
        EXPECT_EQ(a.list, b.list) << Describe(mode);
        EXPECT_EQ(a.text, b.text) << Describe(mode);
    }
}

// An archive named as the operand is catalogued alone, as an image operand is:
// as the folder it lies in, holding only that archive.
TEST(Archives, AnArchiveOperandIsCataloguedAlone) {
    const ArchiveKind& zip = ZipDeflated();
    const Node games = Archive("GAMES.zip", zip, {Image("in/x.img", OneFileDisk().bytes), Image("y.img", Rt11Disk())});
    const ArchiveRule crowded({Image("A.img", MicrodosDisk().bytes), games, Archive("other.zip", zip, {})});
    const ArchiveRule alone({games});
    for (const std::vector<std::string>& mode : kModes) {
        const Lists a = crowded.Packed(mode, "F/GAMES.zip");
        const Lists b = alone.Packed(mode, "F");
        EXPECT_EQ(a.exitCode, 0);
        EXPECT_EQ(a.list, b.list) << Describe(mode);
        EXPECT_EQ(a.text, b.text) << Describe(mode);
    }
    // Named from its own folder, its folder part is ".".
    std::vector<std::string> arguments = {"--archives", "-l", "../out.lst", "-t", "../out.txt", "GAMES.zip"};
    EXPECT_EQ(RunVolcat(crowded.PackedF(), arguments).exitCode, 0);
    arguments.back() = ".";
    EXPECT_EQ(RunVolcat(alone.PackedF(), arguments).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(crowded.PackedTop() / "out.txt"), ReadFileBytes(alone.PackedTop() / "out.txt"));
    const std::string start = ".\r\n\r\n\r\n./GAMES.zip\r\n";
    EXPECT_EQ(ReadFileBytes(crowded.PackedTop() / "out.txt").substr(0, start.size()), start);
    // Extracted as the folder holding it alone would be: below DIR/GAMES.zip.
    EXPECT_EQ(RunVolcat(crowded.PackedTop(), {"--archives", "--extract", "out", "F/GAMES.zip"}).exitCode, 0);
    EXPECT_EQ(RunVolcat(alone.PackedTop(), {"--archives", "--extract", "out", "F"}).exitCode, 0);
    const HostTree extracted = ReadHostTree(crowded.PackedTop() / "out");
    ExpectSameExtraction(extracted, ReadHostTree(alone.PackedTop() / "out"));
    EXPECT_TRUE(extracted.contains("GAMES.zip/in/x.img/ONE"));
}

// A zip member name without the UTF-8 flag was made on DOS: code page 866. With
// the flag it is UTF-8. Both show their Cyrillic letters.
TEST(Archives, ZipNamesAreCodePage866WithoutTheUtf8Flag) {
    TwoFolders folders;
    const std::string image = Bytes(OneFileDisk().bytes);
    fs::create_directories(folders.PackedF());
    WriteFileBytes(folders.PackedF() / "names.zip",
                   HandZip({{"\x88\xA3\xE0\xEB/\x84\xA8\xE1\xAA.img", image, false},  // "Игры/Диск.img" in CP866
                            {"\xD0\x9C\xD0\xB8\xD1\x80.img", image, true}}));        // "Мир.img" in UTF-8
    WriteMemberFile(folders.UnpackedF() / "names.zip" / "Игры" / "Диск.img", image);
    WriteMemberFile(folders.UnpackedF() / "names.zip" / "Мир.img", image);
    ExpectSameAsUnpacked(folders, "names");
    // "Игры" and "Диск" in code page 1251.
    EXPECT_NE(folders.Packed({}).text.find("F/names.zip/\xC8\xE3\xF0\xFB\r\n" + kSeparator +
                                           "\r\n\xC4\xE8\xF1\xEA.img\r\n"),
              std::string::npos);
}

// A link to an archive is the archive, as a link to a folder is the folder.
TEST(Archives, ALinkToAnArchiveIsFollowed) {
    TwoFolders folders;
    const Node real = Archive("real.zip", ZipDeflated(), {Image("in/x.img", OneFileDisk().bytes)});
    LayPacked(folders.PackedTop() / "store", {real});
    LayUnpacked(folders.UnpackedTop() / "store", {real});
    LayPacked(folders.PackedF(), {Image("A.img", MicrodosDisk().bytes)});
    LayUnpacked(folders.UnpackedF(), {Image("A.img", MicrodosDisk().bytes)});
    fs::create_symlink("../store/real.zip", folders.PackedF() / "link.zip");
    fs::create_symlink("../store/real.zip", folders.UnpackedF() / "link.zip");
    ExpectSameAsUnpacked(folders, "link");
}

// A FIFO named like an archive would block the scan for ever, and a link that
// leads nowhere cannot be read: each gets its line and the run goes on.
TEST(Archives, AnArchiveNameThatIsNoFileIsNeverWaitedFor) {
    TempDir cwd;
    fs::create_directories(cwd / "F");
    ASSERT_EQ(::mkfifo((cwd / "F" / "pipe.zip").c_str(), 0600), 0);
    fs::create_symlink("/nonexistent/volcat.zip", cwd / "F" / "gone.zip");
    WriteMemberFile(cwd / "F" / "ok.zip", PackArchive(ZipDeflated(), {{"x.img", ArchiveMember::Type::kFile,
                                                                        Bytes(OneFileDisk().bytes)}}));
    // Ended by an alarm rather than left hanging, should the FIFO be opened.
    const VolcatRun run = RunVolcat(cwd.path(), {"--archives", "F"}, [] { ::alarm(120); });
    // Neither could be read: the run did not do all it was asked.
    EXPECT_EQ(run.exitCode, 3);
    const std::string text = ReadFileBytes(cwd / "Files.txt");
    EXPECT_NE(text.find("\r\nF/gone.zip\r\nUnable to read the archive F/gone.zip: No such file or directory\r\n\r\n\r\n"
                        "F/ok.zip\r\n" + kSeparator + "\r\nx.img\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nF/pipe.zip\r\nUnable to read the archive F/pipe.zip: "), std::string::npos) << text;
}

// ---------------------------------------------------------------- damage

// The lines written before the fault, the line that names the archive and
// libarchive's reason in both files, the folder's end; the run goes on and exits 3.
TEST(Archives, ADamagedArchiveEndsWithItsReasonAndTheRunGoesOn) {
    const std::string image = Bytes(OneFileDisk().bytes);
    const std::string filler = FreshContent(256 * 1024);  // random: compresses to about its size
    const std::vector<ArchiveMember> members = {{"A.img", ArchiveMember::Type::kFile, image},
                                                {"B.img", ArchiveMember::Type::kFile, image},
                                                {"C.bin", ArchiveMember::Type::kFile, filler}};
    const std::string zip = PackArchive(AllArchiveKinds()[0], members);
    const std::string targz = PackArchive(TarGz(), members);
    const std::string encrypted = PackArchive(ZipDeflated(), {{"E.img", ArchiveMember::Type::kFile, image}}, "secret");
    // Read through its central directory, a zip goes on past a damaged member.
    const std::string damaged = DamageZipMember(PackArchive(AllArchiveKinds()[0], {{"A.img", ArchiveMember::Type::kFile, image},
                                                                                   {"B.img", ArchiveMember::Type::kFile, image},
                                                                                   {"C.img", ArchiveMember::Type::kFile, image}}),
                                                "B.img");
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::string> listed;  // the images listed
    };
    const std::vector<Case> cases = {
        {"cut.zip", zip.substr(0, zip.size() / 2), {"A.img", "B.img"}},
        {"cut.tar.gz", targz.substr(0, targz.size() / 2), {"A.img", "B.img"}},
        {"garbage.zip", FreshContent(3000), {}},
        {"encrypted.zip", encrypted, {}},
        // No RAR can be made here: a file that only has the name.
        {"fake.rar", "Rar!\x1a\x07 and nothing after", {}},
        {"damaged.zip", damaged, {"A.img", "C.img"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoFolders folders;
        fs::create_directories(folders.PackedF());
        WriteFileBytes(folders.PackedF() / c.name, c.bytes);
        WriteMemberFile(folders.PackedF() / "z.img", image);  // the run goes on after the archive
        fs::create_directories(folders.UnpackedF() / c.name);
        for (const std::string& name : c.listed) WriteMemberFile(folders.UnpackedF() / c.name / name, image);
        WriteMemberFile(folders.UnpackedF() / "z.img", image);
        for (const std::vector<std::string>& mode : kModes) {
            const Lists a = folders.Packed(mode);
            const Lists b = folders.Unpacked(mode);
            EXPECT_EQ(a.exitCode, 3) << Describe(mode);
            // The unpacked folder's lines, with the line of the fault before the
            // archive folder's end ("\n\n" in the list, the short list always).
            const bool csv = mode.size() > 1 && mode[1] == "-c";
            const bool utf8 = mode.size() > 1 && mode[1] == "--utf8";
            const std::string eol = utf8 ? "\n" : "\r\n";
            const std::regex line("Unable to read the archive F/" + std::regex_replace(c.name, std::regex("\\."), "\\.") +
                                  ": [^\r\n]+" + eol);
            for (const auto& [got, want, folderEnd] :
                 {std::tuple{a.list, b.list, !csv}, std::tuple{a.text, b.text, true}}) {
                std::smatch found;
                ASSERT_TRUE(std::regex_search(got, found, line)) << Describe(mode) << got;
                EXPECT_EQ(got.substr(0, static_cast<std::size_t>(found.position(0))) +
                              got.substr(static_cast<std::size_t>(found.position(0) + found.length(0))),
                          want)
                    << Describe(mode);
                const std::string after = got.substr(static_cast<std::size_t>(found.position(0) + found.length(0)));
                EXPECT_EQ(after.substr(0, folderEnd ? 2 * eol.size() : 0), folderEnd ? eol + eol : "")
                    << Describe(mode);
            }
        }
    }
}

// A member that declares more than 1 GiB is not read: the image's Read Error line,
// and the members after it are listed. Memory stays bounded.
TEST(Archives, AMemberDeclaringMoreThanOneGibIsAReadError) {
    const std::string image = Bytes(OneFileDisk().bytes);
    TwoFolders folders;
    fs::create_directories(folders.PackedF());
    WriteFileBytes(folders.PackedF() / "bomb.zip", HandZip({{"a.img", image},
                                                            {"bomb.img", "", false, 0x80000000u},
                                                            {"c.img", image}}));
    WriteTarWithHole(folders.PackedF() / "bomb.tar", "bomb.img", std::uint64_t{2} << 30,
                     PackArchive(AllArchiveKinds()[3], {{"c.img", ArchiveMember::Type::kFile, image}}));
    for (const std::string archive : {"bomb.zip", "bomb.tar"}) {
        const fs::path folder = folders.UnpackedF() / archive;
        if (archive == "bomb.zip") WriteMemberFile(folder / "a.img", image);
        WriteMemberFile(folder / "c.img", image);
        ::mkfifo((folder / "bomb.img").c_str(), 0644);
    }
    ExpectSameAsUnpacked(folders, "bombs");
    EXPECT_NE(folders.Packed({}).text.find("F/bomb.tar\r\nbomb.img = Read Error!\r\n"), std::string::npos);
    struct rusage children {};
    ::getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 512 * 1024) << "KiB";  // the sanitizers' own share included
}

// An image larger than what is held in memory is spilled to an unlinked file in
// $TMPDIR and read as any other; nothing is left there.
TEST(Archives, ALargeImageIsReadFromATemporaryFileThatIsGone) {
    DiskBuilder large = MicrodosDisk().bytes;
    large.resize(17 * 1024 * 1024 + 512);
    TempDir temporary;
    for (const ArchiveKind* kind : {&ZipDeflated(), &TarGz()}) {
        SCOPED_TRACE(kind->name);
        const ArchiveRule rule({Archive("big" + kind->extension, *kind,
                                        {Image("large.img", large), Image("small.img", OneFileDisk().bytes)})});
        const VolcatRun run = RunVolcat(rule.PackedTop(), {"--archives", "-l", "out.lst", "-t", "out.txt", "F"},
                                        [&] { ::setenv("TMPDIR", temporary.path().c_str(), 1); });
        EXPECT_EQ(run.exitCode, 0);
        const Lists b = rule.Unpacked({});
        EXPECT_EQ(ReadFileBytes(rule.PackedTop() / "out.lst"), b.list);
        EXPECT_EQ(ReadFileBytes(rule.PackedTop() / "out.txt"), b.text);
        EXPECT_TRUE(fs::is_empty(temporary.path()));
    }
}

// Where no temporary file can be made, the large image cannot be read; the run
// goes on with the rest of the archive.
TEST(Archives, ALargeImageWithoutATemporaryFolderDoesNotStopTheRun) {
    DiskBuilder large = MicrodosDisk().bytes;
    large.resize(17 * 1024 * 1024);
    const ArchiveRule rule({Archive("big.zip", ZipDeflated(),
                                    {Image("large.img", large), Image("small.img", OneFileDisk().bytes)})});
    const VolcatRun run = RunVolcat(rule.PackedTop(), {"--archives", "-l", "out.lst", "-t", "out.txt", "F"},
                                    [] { ::setenv("TMPDIR", "/nonexistent/volcat", 1); });
    EXPECT_EQ(run.exitCode, 0);
    const std::string text = ReadFileBytes(rule.PackedTop() / "out.txt");
    EXPECT_NE(text.find("large.img"), std::string::npos);
    EXPECT_NE(text.find(kSeparator + "\r\nsmall.img\r\n[+]small.img/\r\n\tONE\r\n"), std::string::npos) << text;
}

// Info-ZIP's zip in a UTF-8 locale stores UTF-8 names without the UTF-8 flag:
// they are shown as the names they are, not read as code page 866.
TEST(Archives, NamesZippedByInfoZipInAUtf8LocaleAreUtf8) {
    if (std::system("command -v zip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no zip";
    TwoFolders folders;
    const std::string image = Bytes(OneFileDisk().bytes);
    const fs::path source = folders.PackedTop() / "source";
    WriteMemberFile(source / "Игры" / "Диск.dsk", image);
    WriteMemberFile(source / "Мир.img", image);
    fs::create_directories(folders.PackedF());
    const std::string command = "cd '" + source.string() + "' && LC_ALL=C.UTF-8 zip -q -r ../F/names.zip Игры Мир.img";
    ASSERT_EQ(std::system(command.c_str()), 0);
    WriteMemberFile(folders.UnpackedF() / "names.zip" / "Игры" / "Диск.dsk", image);
    WriteMemberFile(folders.UnpackedF() / "names.zip" / "Мир.img", image);
    ExpectSameAsUnpacked(folders, "Info-ZIP");
}

// One image compressed alone, as gzip, bzip2, xz and zstd make it.
const std::vector<ArchiveKind>& CompressedImageKinds() {
    static const std::vector<ArchiveKind> kinds = {
        {"gz", ".gz", "raw", "gzip", "", false},
        {"bz2", ".bz2", "raw", "bzip2", "", false},
        {"xz", ".xz", "raw", "xz", "", false},
        {"zst", ".ZST", "raw", "zstd", "", false},
    };
    return kinds;
}

// A compressed image is catalogued as the folder that decompressing it into a
// folder of its name would make: the image named without the suffix, whatever
// name the compressor kept; extracted below that folder. A compressed file that
// is no image stays a file.
TEST(Archives, ACompressedImageIsAFolderOfTheImageItHolds) {
    for (const ArchiveKind& kind : CompressedImageKinds()) {
        SCOPED_TRACE(kind.name);
        const ArchiveRule rule({Image("A.img", MicrodosDisk().bytes),
                                Archive("GAME.DSK" + kind.extension, kind, {Image("kept.name", OneFileDisk().bytes, "GAME.DSK")}),
                                Archive("in.zip", ZipDeflated(),
                                        {Archive("sub/rt.img" + kind.extension, kind, {Image("x", Rt11Disk(), "rt.img")})}),
                                File("notes.txt" + kind.extension, "not an image")});
        ExpectSameAsUnpacked(rule, kind.name);
        const VolcatRun a = RunVolcat(rule.PackedTop(), {"--archives", "--extract", "out", "F"});
        RunVolcat(rule.UnpackedTop(), {"-r", "--extract", "out", "F"});
        EXPECT_EQ(a.exitCode, 0) << a.err;
        const HostTree packedTree = ReadHostTree(rule.PackedTop() / "out");
        ExpectSameExtraction(packedTree, ReadHostTree(rule.UnpackedTop() / "out"));
        EXPECT_TRUE(packedTree.contains("GAME.DSK" + kind.extension + "/GAME.dsk/ONE"));
    }
}

// An archive past the deepest level read is left out of the lists, and named on
// standard error; that alone does not fail the run.
TEST(Archives, AnArchiveTooDeepIsNamedAsLeftOut) {
    const ArchiveKind& zip = ZipDeflated();
    const ArchiveRule rule({Archive("GAMES.zip", zip, {NestedArchives(zip, 2)})});
    const VolcatRun run = RunVolcat(rule.PackedTop(), {"--archives", "F"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("volcat: F/GAMES.zip/n2.zip/n3.zip/n4.zip/n5.zip: left out: archives are catalogued 4 "
                           "levels deep\n"),
              std::string::npos)
        << run.err;
}

// ---------------------------------------------------------------- extraction

// The files of an image in an archive go where unpacking and extracting would put
// them, with the member's time where the disk keeps no date.
TEST(Archives, ExtractionWritesTheTreeOfTheUnpackedFolder) {
    for (const ArchiveKind* kind : {&ZipDeflated(), &AllArchiveKinds()[2], &TarGz()}) {
        SCOPED_TRACE(kind->name);
        std::vector<Node> nodes = Collection(*kind);
        const ArchiveRule rule(nodes);
        const VolcatRun a = RunVolcat(rule.PackedTop(), {"--archives", "-r", "--extract", "out", "F"});
        const VolcatRun b = RunVolcat(rule.UnpackedTop(), {"-r", "--extract", "out", "F"});
        EXPECT_EQ(a.exitCode, b.exitCode);
        const HostTree packedTree = ReadHostTree(rule.PackedTop() / "out");
        ExpectSameExtraction(packedTree, ReadHostTree(rule.UnpackedTop() / "out"));
        EXPECT_TRUE(packedTree.contains("GAMES" + kind->extension + "/micro.img/GAME.BIN"));
        const auto imageFolder = packedTree.find("GAMES" + kind->extension + "/inner/deep/rt11.dsk");
        ASSERT_NE(imageFolder, packedTree.end());
        EXPECT_TRUE(SameTime(imageFolder->second.modified, {kMemberTime, 0}));
    }
}

// 7z keeps a member's time only when it was given one: without it the image takes
// the archive file's time, to the nanosecond.
TEST(Archives, AnImageWithoutAMemberTimeTakesTheArchiveFilesTime) {
    TempDir cwd;
    const BuiltDisk disk = OneFileDisk();
    fs::create_directories(cwd / "F");
    WriteFileBytes(cwd / "F" / "old.7z",
                   PackArchive(AllArchiveKinds()[2], {{"x.img", ArchiveMember::Type::kFile, Bytes(disk.bytes), {}, false}}));
    SetModificationTime(cwd / "F" / "old.7z", kImageTime);
    const VolcatRun run = RunVolcat(cwd.path(), {"--archives", "--extract", "out", "F"});
    EXPECT_EQ(run.exitCode, 0);
    WantTree want;
    want.scannedFolders = {"old.7z"};
    want.Image("old.7z/x.img", disk);
    ExpectTree(cwd / "out", want);
}

}  // namespace
}  // namespace volcat::test
