/*
 * Tests the Extractor, which writes the files of disk images into a host folder tree, and its
 * naming helpers SafeHostName and NameClaims. Each fixture test opens an extractor on work/out and
 * drives it in one order: BeginImage, then EnterDirectory with a depth and a name, then
 * ExtractFile, and finally EndImage. File bytes come from BytesOf sources. The tests then check
 * the resulting tree, file bytes, modification times and the messages captured from standard
 * error, and expect Incomplete() to be true once anything was skipped.
 */
#include "extract/Extractor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/TempDir.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// File data from memory, cut where a damaged disk would cut it: a source that
// has fewer bytes than the file's length ends with shortEnd.
FileDataSource BytesOf(const std::string& bytes, std::uint64_t length = 0,
                       FileDataEnd shortEnd = FileDataEnd::kChainEnds) {
    // Hands the sink at most min(limit, bytes.size()) bytes in a single call, then reports how
    // many it gave and why it stopped.
    return [=](std::uint64_t limit, const FileDataSink& sink) {
        // The file's declared length, never less than the bytes on hand: BytesOf(1024 bytes, 5000)
        // wants 5000.
        const std::uint64_t wanted = std::max<std::uint64_t>(length, bytes.size());
        const std::size_t count = std::min<std::uint64_t>(limit, bytes.size());
        sink({reinterpret_cast<const std::uint8_t*>(bytes.data()), count});
        // Completeness is checked first, then the limit, then shortEnd. With 1024 of 5000 bytes
        // and a large limit, count matches neither, so the result is shortEnd (kChainEnds), which
        // the extractor reports as "the cluster chain ends".
        const FileDataEnd end = count == wanted ? FileDataEnd::kComplete
                                : count == limit ? FileDataEnd::kLimitReached
                                                 : shortEnd;
        return FileDataResult{count, end};
    };
}

// Only the size and modification time are set; the tests compare whole seconds only.
struct stat ImageStatus(std::int64_t size, std::time_t time) {
    struct stat status {};
    status.st_size = size;
    status.st_mtim = {time, 123456789};
    return status;
}

// lstat reads a link's own time rather than its target's; if the call fails, the zeroed status
// gives 0.
std::int64_t ModificationTime(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mtim.tv_sec;
}

class ExtractorTest : public ::testing::Test {
protected:
    // A failed open is recorded as a test failure with its reason, and a null extractor is
    // returned.
    std::unique_ptr<Extractor> Open(bool binHeaders = false) {
        std::string reason;
        auto extractor = Extractor::Open((work / "out").string(), binHeaders, reason);
        EXPECT_TRUE(extractor) << reason;
        return extractor;
    }
    // A fresh temporary folder for each test; everything is extracted under its out subfolder.
    TempDir work;
};

// Slashes and control characters become '_', a name of only one or two dots becomes underscores,
// and longer dot runs and colons stay.
TEST(ExtractNames, BkNamesBecomeSafeHostNames) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"TETRIS.BIN", "TETRIS.BIN"}, {L"A/B", "A_B"}, {L"\u0418\u0413\u0420\u0410", "\xD0\x98\xD0\x93\xD0\xA0\xD0\x90"},
        {L"", "_"}, {L".", "_"}, {L"..", "__"}, {L"...", "..."}, {L"x\ny\x7F\x1B", "x_y__"}, {L"B:", "B:"},
    };
    // The non-ASCII case checks that a wide name comes out as its UTF-8 bytes.
    for (const auto& [name, safe] : cases) EXPECT_EQ(SafeHostName(name), safe);
}

// The first claim keeps the name, and each later claim takes the lowest ~N not yet taken. After
// "X" and a literal "X~2", the next "X" gets "X~3". Claims are case-sensitive, so "x" is a name of
// its own.
TEST(ExtractNames, LaterClaimsOfOneNameAreNumbered) {
    NameClaims claims;
    EXPECT_EQ(claims.Claim("X"), "X");
    EXPECT_EQ(claims.Claim("X~2"), "X~2");
    EXPECT_EQ(claims.Claim("X"), "X~3");
    EXPECT_EQ(claims.Claim("X"), "X~4");
    EXPECT_EQ(claims.Claim("x"), "x");
    EXPECT_EQ(claims.Claim("Y"), "Y");
    EXPECT_EQ(claims.Claim("Y"), "Y~2");
    EXPECT_EQ(claims.Claim("Y~3"), "Y~3");  // a name of its own that looks like a copy
    EXPECT_EQ(claims.Claim("Y"), "Y~4");
    // The numbering must keep counting well past small numbers.
    for (int copy = 5; copy < 70000; ++copy) claims.Claim("Y");  // one name in every entry of a catalogue
    EXPECT_EQ(claims.Claim("Y"), "Y~70000");
    // A long name is cut at a character so that it and its suffix fit 255 bytes.
    std::string cyrillic;
    for (int i = 0; i < 200; ++i) cyrillic += "\xD0\x98";
    // 200 two-byte characters make 400 bytes. Cutting at a character boundary within 255 bytes
    // leaves 254.
    EXPECT_EQ(claims.Claim(cyrillic).size(), 254u);
    const std::string second = claims.Claim(cyrillic);
    // The copy gives up two more bytes (one character) for its "~2", so it is again 254 bytes.
    EXPECT_EQ(second, cyrillic.substr(0, 252) + "~2");
}

// Depth 1 with an empty name is the image's root; EnterDirectory at an equal depth makes a
// sibling, so EMPTY sits beside GAMES, not inside it.
TEST_F(ExtractorTest, TreeBytesAndTimes) {
    auto extractor = Open();
    extractor->BeginImage("games/old", L"GAME.dsk", ImageStatus(4096, 1000000000));
    extractor->EnterDirectory(1, L"");
    extractor->ExtractFile(L"README", 5, std::nullopt, std::nullopt, BytesOf("hello"));
    extractor->EnterDirectory(2, L"GAMES");
    // A four-byte header is given here, and the written file starts with it.
    extractor->ExtractFile(L"TETRIS.BIN", 3, std::array<std::uint8_t, 4>{0, 2, 3, 0}, FileDate{1991, 2, 28},
                           BytesOf("abc"));
    extractor->EnterDirectory(2, L"EMPTY");
    extractor->EnterDirectory(3, L"B:");
    extractor->EndImage();
    EXPECT_FALSE(extractor->Incomplete());

    // The image's host folder path and its own name form the root of its tree.
    const fs::path image = work / "out" / "games" / "old" / "GAME.dsk";
    EXPECT_EQ(ReadFileBytes(image / "README"), "hello");
    EXPECT_EQ(ReadFileBytes(image / "GAMES" / "TETRIS.BIN"), std::string("\0\2\3\0abc", 7));
    EXPECT_TRUE(fs::is_directory(image / "EMPTY" / "B:"));
    EXPECT_EQ(ModificationTime(image / "GAMES" / "TETRIS.BIN"), 667699200);  // 1991-02-28 00:00 UTC
    // Files without a date, and every folder made, take the image's modification time.
    for (const fs::path& made : {image / "README", image, image / "GAMES", image / "EMPTY", image / "EMPTY" / "B:"})
        EXPECT_EQ(ModificationTime(made), 1000000000) << made;
    // No temporary file is left anywhere.
    for (const auto& entry : fs::recursive_directory_iterator(work / "out"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".volcat-")) << entry.path();
}

// Within one folder, files and folders draw numbers from the same claims, so the two A folders
// become A~3 and A~4.
TEST_F(ExtractorTest, NamesClaimedTwiceInOneFolderAreNumbered) {
    auto extractor = Open();
    extractor->BeginImage("", L"X.dsk", ImageStatus(4096, 0));
    extractor->EnterDirectory(1, L"");
    extractor->ExtractFile(L"A", 1, std::nullopt, std::nullopt, BytesOf("1"));
    extractor->ExtractFile(L"A", 1, std::nullopt, std::nullopt, BytesOf("2"));
    extractor->EnterDirectory(2, L"A");
    extractor->EnterDirectory(2, L"A");
    extractor->EndImage();
    extractor->BeginImage("", L"X.dsk", ImageStatus(4096, 0));  // X.DSK beside x.dsk shows alike
    extractor->EnterDirectory(1, L"");
    extractor->EndImage();
    EXPECT_EQ(ReadFileBytes(work / "out" / "X.dsk" / "A"), "1");
    EXPECT_EQ(ReadFileBytes(work / "out" / "X.dsk" / "A~2"), "2");
    EXPECT_TRUE(fs::is_directory(work / "out" / "X.dsk" / "A~3"));
    EXPECT_TRUE(fs::is_directory(work / "out" / "X.dsk" / "A~4"));
    // A second image of the same name under the same out folder is numbered like any other name.
    EXPECT_TRUE(fs::is_directory(work / "out" / "X.dsk~2"));
}

// The out tree is prepared beforehand with a file A and a symlink D that points into a folder
// outside the tree.
TEST_F(ExtractorTest, NothingExistingIsReplacedAndNoLinkIsFollowed) {
    TempDir elsewhere;
    fs::create_directories(work / "out" / "X.dsk");
    WriteFileBytes(work / "out" / "X.dsk" / "A", "old");
    fs::create_directory_symlink(elsewhere.path(), work / "out" / "X.dsk" / "D");
    auto extractor = Open();
    testing::internal::CaptureStderr();
    extractor->BeginImage("", L"X.dsk", ImageStatus(4096, 0));
    extractor->EnterDirectory(1, L"");
    extractor->ExtractFile(L"A", 3, std::nullopt, std::nullopt, BytesOf("new"));
    extractor->ExtractFile(L"B", 3, std::nullopt, std::nullopt, BytesOf("bbb"));
    extractor->EnterDirectory(2, L"D");
    extractor->ExtractFile(L"F", 3, std::nullopt, std::nullopt, BytesOf("fff"));
    extractor->EnterDirectory(3, L"E");
    extractor->ExtractFile(L"G", 3, std::nullopt, std::nullopt, BytesOf("ggg"));
    extractor->EndImage();
    // D is a link, not a folder, so every file under it, however deep, is skipped with the same
    // reason, and nothing reaches the link's target.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "volcat: X.dsk/A: skipped: a file of that name exists\n"
              "volcat: X.dsk/D/F: skipped: X.dsk/D exists and is not a folder\n"
              "volcat: X.dsk/D/E/G: skipped: X.dsk/D exists and is not a folder\n");
    EXPECT_TRUE(extractor->Incomplete());
    // The existing A keeps its bytes, while B, which had no rival, is still written.
    EXPECT_EQ(ReadFileBytes(work / "out" / "X.dsk" / "A"), "old");
    EXPECT_EQ(ReadFileBytes(work / "out" / "X.dsk" / "B"), "bbb");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// The host folder "g\n" is kept as it is on disk, but in the message its control character is
// shown as '?'.
TEST_F(ExtractorTest, ShortFilesKeepWhatWasReadAndAreNamed) {
    auto extractor = Open();
    testing::internal::CaptureStderr();
    extractor->BeginImage("g\n", L"X.dsk", ImageStatus(4096, 0));
    extractor->EnterDirectory(1, L"");
    extractor->ExtractFile(L"S", 5000, std::nullopt, std::nullopt, BytesOf(std::string(1024, 's'), 5000));
    extractor->EndImage();
    // The 1024 bytes the source gave are kept, and the message names both counts.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "volcat: g?/X.dsk/S: 1024 of 5000 bytes: the cluster chain ends\n");
    EXPECT_EQ(ReadFileBytes(work / "out" / "g\n" / "X.dsk" / "S"), std::string(1024, 's'));
}

// An image of 1,000 bytes may give back 4 times its length and 1 MiB.
TEST_F(ExtractorTest, WhatOneImageGivesBackIsBounded) {
    auto extractor = Open();
    // Four times 1000 plus 1 MiB: A takes all but 100 bytes of it.
    const std::uint64_t budget = 4000 + (1 << 20);
    const std::string big(budget - 100, 'b');
    testing::internal::CaptureStderr();
    extractor->BeginImage("", L"X.dsk", ImageStatus(1000, 0));
    extractor->EnterDirectory(1, L"");
    extractor->ExtractFile(L"A", static_cast<std::uint32_t>(big.size()), std::nullopt, std::nullopt, BytesOf(big));
    extractor->ExtractFile(L"B", 300, std::nullopt, std::nullopt, BytesOf(std::string(300, 'c')));
    extractor->ExtractFile(L"C", 1, std::nullopt, std::nullopt, BytesOf("d"));
    extractor->ExtractFile(L"EMPTY", 0, std::nullopt, std::nullopt, BytesOf(""));
    extractor->EndImage();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "volcat: X.dsk/B: 100 of 300 bytes: the image's extraction budget is spent\n"
              "volcat: X.dsk/C: skipped: the image's extraction budget is spent\n");
    // B gets the 100 bytes left in the budget; C then gets nothing and is never created.
    EXPECT_EQ(fs::file_size(work / "out" / "X.dsk" / "B"), 100u);
    EXPECT_FALSE(fs::exists(work / "out" / "X.dsk" / "C"));
    // A file of zero bytes needs no budget, so it is still made after the budget is spent.
    EXPECT_TRUE(fs::exists(work / "out" / "X.dsk" / "EMPTY"));
    // The next image has a budget of its own.
    extractor->BeginImage("", L"Y.dsk", ImageStatus(1000, 0));
    extractor->EnterDirectory(1, L"");
    extractor->ExtractFile(L"A", 1, std::nullopt, std::nullopt, BytesOf("a"));
    extractor->EndImage();
    EXPECT_EQ(ReadFileBytes(work / "out" / "Y.dsk" / "A"), "a");
}

// A host that takes no more bytes is made with RLIMIT_FSIZE: the file that does
// not fit is never given its name and leaves no temporary behind, and the next
// one is written (only a full disk stops the extraction).
TEST_F(ExtractorTest, AFileTheHostCannotTakeWholeIsNeverLinked) {
    // Header writing is on, so each file gets its four header bytes ahead of its data.
    auto extractor = Open(true);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit is 1000 bytes; the hard limit is kept so the old limit can be restored
    // afterwards.
    const rlimit small{1000, limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStderr();
    extractor->BeginImage("", L"X.dsk", ImageStatus(1 << 20, 0));
    extractor->EnterDirectory(1, L"");
    extractor->ExtractFile(L"A", 5000, std::array<std::uint8_t, 4>{}, std::nullopt, BytesOf(std::string(5000, 'a')));
    extractor->ExtractFile(L"B", 5, std::array<std::uint8_t, 4>{}, std::nullopt, BytesOf("bbbbb"));
    extractor->EndImage();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "volcat: X.dsk/A: skipped: File too large\n");
    EXPECT_TRUE(extractor->Incomplete());
    std::vector<std::string> names;
    // A directory listing shows that the failed A left neither its name nor a temporary file
    // behind.
    for (const auto& entry : fs::directory_iterator(work / "out" / "X.dsk")) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"B"});
    // Four header bytes plus five data bytes.
    EXPECT_EQ(fs::file_size(work / "out" / "X.dsk" / "B"), 9u);
}

}  // namespace
}  // namespace volcat::test
