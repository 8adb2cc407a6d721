#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command and returns what it printed on stdout.
std::string Capture(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

TEST(Utf8Output, KeepsEveryCharacter) {
    TempDir archive, cwd;
    const std::string folder = (archive / "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B").string();  // "Игры"
    fs::create_directories(folder);
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    // "ИГРА", a heart and a block graphic.
    MicrodosCatalog(disk, 1, {{0, 0, L"\u0418\u0413\u0420\u0410\u2665\u2534.COD", 20, 1, 01000, 10}});
    disk.writeTo(folder + "/DISK\xFF.IMG");

    const VolcatRun run = RunVolcat(cwd.path(), {"--utf8", folder});
    EXPECT_EQ(run.exitCode, 0);
    const std::string name = "\xD0\x98\xD0\x93\xD0\xA0\xD0\x90\xE2\x99\xA5\xE2\x94\xB4.COD";
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
              folder + "\n" + kSeparator + "\nDISK\xFF.img = Size: 4096; Format: MicroDOS\n[+]DISK\xFF.img/\n   " +
                  name + "     = Blk: 0001 ; Addr: 001000 ; Size: 000012\n\n\n\n");
    EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"),
              folder + "\n" + kSeparator + "\nDISK\xFF.img\n[+]DISK\xFF.img/\n\t" + name + "\n\n\n\n");

    RunVolcat(cwd.path(), {"--utf", "-c", folder});  // abbreviated like the other long options
    EXPECT_EQ(ReadFileBytes(cwd / "Files.csv"),
              "Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n" +
                  folder + "/; DISK\xFF.img; MicroDOS; No; No; /; " + name + "; 0001; 001000; 000012\n");
}

TEST(Version, PrintsAndTouchesNoFile) {
    TempDir cwd;
    for (const std::string option : {"--version", "--vers"}) {
        const VolcatRun run = RunVolcat(cwd.path(), {"-r", option});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.substr(0, 17), "VOLCAT 1.0\nbuild ");
        EXPECT_TRUE(fs::is_empty(cwd.path()));
    }
}

TEST(Progress, AbsentWhenStdoutIsAPipe) {
    TempDir archive, cwd;
    DiskBuilder(2048).writeTo(archive / "a.img");
    EXPECT_EQ(Capture("cd " + Quoted(cwd.path().string()) + " && " VOLCAT_BINARY " " + Quoted(archive.path().string())),
              "");
    EXPECT_TRUE(fs::exists(cwd / "Files.lst"));
}

TEST(Progress, ShownOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    TempDir cwd;
    const std::string folder = (cwd / std::string(60, 'd')).string();
    fs::create_directories(folder);
    DiskBuilder(2048).writeTo(fs::path(folder) / "a.img");
    const std::string shown = "..." + folder.substr(folder.size() - 47);
    const std::string out = Capture("cd " + Quoted(cwd.path().string()) + " && script -qec " +
                                    Quoted(VOLCAT_BINARY " " + folder) + " /dev/null");
    EXPECT_NE(out.find("Images processed: 0; Dir: " + shown + "\r"), std::string::npos) << out;
    EXPECT_NE(out.find("Images processed: 1; Dir: " + shown + "\r"), std::string::npos) << out;
}

}  // namespace
}  // namespace volcat::test
