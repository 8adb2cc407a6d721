// --koi through the real binary: --extract gives BK texts back in UTF-8 with LF,
// the bytes --show prints, and every other file as it is, named on standard
// error; --hash keeps hashing the disk's bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "image/BkTextEncoder.h"
#include "support/ProgramBytes.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

const std::string kText = "Привет, БК!\r\n10 PRINT \"┌─┐\"\n\tконец\n";
const std::string kShown = "Привет, БК!\n10 PRINT \"┌─┐\"\n\tконец\n";

void RunOk(const fs::path& dir, const std::vector<std::string>& arguments) {
    const VolcatRun run = RunVolcat(dir, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

TEST(TextConversion, ExtractedTextsAreWhatShowPrints) {
    TempDir dir;
    const EncodedBkText bk = EncodeHostText(kText, BkTextEncoding::kBk);
    ASSERT_FALSE(bk.Refused()) << bk.refusal;
    WriteFileBytes(dir / "doc.txt", std::string(bk.bytes.begin(), bk.bytes.end()));
    WriteFileBytes(dir / "prog.bin", ProgramBytes());
    RunOk(dir.path(), {"--new", "CSIDOS3", "disk.dsk"});
    RunOk(dir.path(), {"--add", "doc.txt", "prog.bin", "disk.dsk"});
    const VolcatRun shown = RunVolcat(dir.path(), {"--show", "/doc.txt", "disk.dsk"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, kShown);

    const VolcatRun plain = RunVolcat(dir.path(), {"--extract", "raw", "--json", "--hash", "-l", "-", "disk.dsk"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const bool binHeaders : {false, true}) {
        SCOPED_TRACE(binHeaders ? "--bin" : "");
        fs::remove_all(dir / "out");
        std::vector<std::string> arguments = {"--extract", "out", "--koi", "--json", "--hash", "-l", "-", "disk.dsk"};
        if (binHeaders) arguments.insert(arguments.begin() + 2, "--bin");
        const VolcatRun run = RunVolcat(dir.path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The hashes are the disk's bytes': the list is the one without --koi.
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.err, "volcat: disk.dsk/prog.bin: not text, written as it is\n");
        // A text is a host text now: it gets no BK header.
        EXPECT_EQ(ReadFileBytes(dir / "out" / "disk.dsk" / "doc.txt"), shown.out);
        EXPECT_EQ(ReadFileBytes(dir / "out" / "disk.dsk" / "prog.bin"),
                  (binHeaders ? std::string("\0\2\x58\2", 4) : std::string()) + ProgramBytes());
    }
    EXPECT_EQ(ReadFileBytes(dir / "raw" / "disk.dsk" / "doc.txt"), std::string(bk.bytes.begin(), bk.bytes.end()));
}

}  // namespace
}  // namespace volcat::test
