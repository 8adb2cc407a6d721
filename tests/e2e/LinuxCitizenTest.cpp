/*
 * End-to-end tests of the binary as a command-line program: UTF-8 output keeps every character of
 * folder, image and file names, the version option prints without writing files, and the progress
 * line stays off a pipe, fits a narrow terminal and is cleared at the end. Each test lays images
 * in one temporary folder, runs the binary with another as its working folder, and reads the
 * Files.* lists it leaves there. Console::FitProgressLine is also checked directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "e2e/E2eSupport.h"
#include "output/Console.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Single quotes make the shell take the text as one word.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command and returns what it printed on stdout.
std::string Capture(const std::string& command) {
    std::string out;
    // The command's exit status is discarded; if popen fails the result is just empty.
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
    // The image's name is not UTF-8: it is read as code page 1251 ("DISKя.img").
    const std::string image = "DISK\xD1\x8F.img";
    // Ten characters (ИГРА, heart, block, ".COD") but 18 bytes; the list pads to 14 columns by
    // character, giving four spaces before " = Blk", and size 10 shows as octal 000012.
    const std::string name = "\xD0\x98\xD0\x93\xD0\xA0\xD0\x90\xE2\x99\xA5\xE2\x94\xB4.COD";
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
              folder + "\n" + kSeparator + "\n" + image + " = Size: 4096; Format: MicroDOS\n[+]" + image + "/\n   " +
                  name + "     = Blk: 0001 ; Addr: 001000 ; Size: 000012\n\n\n\n");
    EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"),
              folder + "\n" + kSeparator + "\n" + image + "\n[+]" + image + "/\n\t" + name + "\n\n\n\n");

    RunVolcat(cwd.path(), {"--utf", "-c", folder});  // abbreviated like the other long options
    EXPECT_EQ(ReadFileBytes(cwd / "Files.csv"),
              "Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n" +
                  folder + "/; " + image + "; MicroDOS; No; No; /; " + name + "; 0001; 001000; 000012\n");
}

TEST(Version, PrintsAndTouchesNoFile) {
    TempDir cwd;
    for (const std::string option : {"--version", "--vers"}) {
        const VolcatRun run = RunVolcat(cwd.path(), {"-r", option});
        EXPECT_EQ(run.exitCode, 0);
        // Seventeen bytes: "VOLCAT 1.0" is ten, the newline one, "build " six.
        EXPECT_EQ(run.out.substr(0, 17), "VOLCAT 1.0\nbuild ");
        // Even with -r, no list file may appear in the working folder.
        EXPECT_TRUE(fs::is_empty(cwd.path()));
    }
}

TEST(Progress, AbsentWhenStdoutIsAPipe) {
    TempDir archive, cwd;
    DiskBuilder(2048).writeTo(archive / "a.img");
    // Popen makes stdout a pipe, so any progress text would show up here; an empty capture with
    // Files.lst present means the run worked silently.
    EXPECT_EQ(Capture("cd " + Quoted(cwd.path().string()) + " && " VOLCAT_BINARY " " + Quoted(archive.path().string())),
              "");
    EXPECT_TRUE(fs::exists(cwd / "Files.lst"));
}

// Columns of UTF-8 text, one per character.
std::size_t Columns(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "…" counts as one
    // column.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST(Progress, FitsANarrowTerminalAndIsClearedAtTheEnd) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    TempDir cwd;
    // Sixty 'd's and a two-byte Cyrillic letter, far wider than the 40 columns set below.
    const std::string folder = (cwd / (std::string(60, 'd') + "\xD0\x98")).string();
    fs::create_directories(folder);
    DiskBuilder(2048).writeTo(fs::path(folder) / "a.img");
    // script -qec runs the command on a pseudo-terminal so progress is drawn; stty sets its width,
    // and the typescript goes to /dev/null.
    const std::string out = Capture("cd " + Quoted(cwd.path().string()) + " && script -qec " +
                                    Quoted("stty cols 40; exec " VOLCAT_BINARY " '" + folder + "'") + " /dev/null");
    // The first update comes at once, with the folder's end after "…".
    EXPECT_NE(out.find("Images processed: 0; Dir: \xE2\x80\xA6" + folder.substr(folder.size() - 13)), std::string::npos)
        << out;
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Progress redraws with carriage returns, so both \r and \n end a segment.
    for (std::size_t end; (end = out.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
        segments.push_back(out.substr(start, end - start));
    segments.push_back(out.substr(start));
    for (const std::string& segment : segments) EXPECT_LT(Columns(segment), 40u) << segment;
    // What the run leaves on the terminal last is the line cleared.
    const auto last = std::find_if(segments.rbegin(), segments.rend(), [](const std::string& s) { return !s.empty(); });
    ASSERT_NE(last, segments.rend());
    EXPECT_EQ(last->find_first_not_of(' '), std::string::npos) << *last;
    EXPECT_TRUE(fs::exists(cwd / "Files.lst"));
}

TEST(Progress, LineFitsTheColumns) {
    struct Case {
        std::wstring folder;
        std::size_t columns;
        std::wstring line;
    };
    // With 30 columns the 26-column prefix leaves four: "…" and "mes"; with 10 even the prefix is
    // cut.
    const Case cases[] = {
        {L"/arc", 80, L"Images processed: 7; Dir: /arc"},
        {L"/archive/games", 30, L"Images processed: 7; Dir: \u2026mes"},
        {L"/archive/games", 10, L"Images pro"},
    };
    for (const Case& c : cases) EXPECT_EQ(Console::FitProgressLine(7, c.folder, c.columns), c.line) << c.columns;
}

}  // namespace
}  // namespace volcat::test
