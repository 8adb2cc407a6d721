// --extract --koi: a BK text comes back in UTF-8 with LF line ends, exactly as
// --show prints it; a file that is not text comes back as it is, named on
// standard error. Disks built by the editors, walked as a run walks them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/FolderScanner.h"
#include "app/Settings.h"
#include "extract/ExtractedTreeWriter.h"
#include "extract/Extractor.h"
#include "image/BkTextEncoder.h"
#include "support/ProgramBytes.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"
#include "write/EditorFactory.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// The graphics have no KOI-7 codes: RT-11's text goes without them.
const std::string kHostText = "Привет, БК!\r\n10 PRINT \"┌─┐\"\n\tконец";
const std::string kShownText = "Привет, БК!\n10 PRINT \"┌─┐\"\n\tконец";
const std::string kHostKoi7Text = "Привет, БК!\r\n10 PRINT \"[]\"\n\tконец";
const std::string kShownKoi7Text = "Привет, БК!\n10 PRINT \"[]\"\n\tконец";

void Add(DiskEditor& editor, const std::wstring& name, const std::vector<std::uint8_t>& data, bool address) {
    FileToAdd file;
    file.name = name;
    file.data = data;
    if (address) file.loadAddress = 01000;
    const EditResult result = editor.AddFile(L"/", file, false);
    ASSERT_FALSE(result.Refused()) << result.refusal;
}

// A disk of type with the host text (in its character set) and the program.
void MakeDisk(OsType type, std::int64_t blocks, const fs::path& path, BkTextEncoding encoding) {
    std::string why;
    auto disk = MakeBlankDisk(type, blocks, why);
    ASSERT_TRUE(disk) << why;
    auto editor = CreateEditor(type, *disk, FileDate{2026, 12, 18});
    const EncodedBkText text =
        EncodeHostText(encoding == BkTextEncoding::kKoi7 ? kHostKoi7Text : kHostText, encoding);
    ASSERT_FALSE(text.Refused()) << text.refusal;
    const bool rt11 = type == OS_RT11;
    Add(*editor, rt11 ? L"DOC.TXT" : L"doc.txt", text.bytes, !rt11);
    const std::string program = ProgramBytes();
    Add(*editor, rt11 ? L"PROG.BIN" : L"prog.bin", {program.begin(), program.end()}, !rt11);
    WriteFileBytes(path, std::string(disk->begin(), disk->end()));
}

// Extracts image into dir/out, texts as UTF-8; answers what went to standard error.
std::string ExtractTexts(const fs::path& dir, const std::string& image, bool binHeaders) {
    std::string reason;
    auto extractor = Extractor::Open((dir / "out").string(), binHeaders, reason);
    EXPECT_TRUE(extractor) << reason;
    if (!extractor) return {};
    extractor->WriteTextsAsUtf8();
    Settings settings;
    OutputFile unopened;
    ExtractedTreeWriter writer(*extractor, dir.string());
    FolderScanner scanner(settings, unopened, unopened, writer);
    testing::internal::CaptureStderr();
    scanner.ScanImageFile((dir / image).string());
    extractor.reset();
    return testing::internal::GetCapturedStderr();
}

TEST(TextExtraction, TextsInUtf8ProgramsAsTheyAre) {
    struct Case {
        OsType type;
        std::int64_t blocks;
        const char* image;
        BkTextEncoding encoding;
        const char* text;
        const char* program;
    };
    const Case cases[] = {
        {OS_CSIDOS3, 1600, "c.dsk", BkTextEncoding::kBk, "doc.txt", "prog.bin"},
        {OS_MKDOS, 1600, "m.img", BkTextEncoding::kBk, "doc.txt", "prog.bin"},
        {OS_RT11, 1600, "r.dsk", BkTextEncoding::kKoi7, "DOC.TXT", "PROG.BIN"},
    };
    for (const Case& c : cases) {
        for (const bool binHeaders : {false, true}) {
            SCOPED_TRACE(std::string(c.image) + (binHeaders ? " --bin" : ""));
            TempDir dir;
            MakeDisk(c.type, c.blocks, dir / c.image, c.encoding);
            const std::string errors = ExtractTexts(dir.path(), c.image, binHeaders);
            const fs::path out = dir / "out" / c.image;
            const std::string shownText = c.encoding == BkTextEncoding::kKoi7 ? kShownKoi7Text : kShownText;
            // A text gets no BK header: it is a host text now.
            EXPECT_EQ(ReadFileBytes(out / c.text), shownText);
            std::string program = ProgramBytes();
            if (c.type == OS_RT11) program.resize(1024, '\0');  // RT-11 keeps whole blocks
            else if (binHeaders) program = std::string("\0\2\x58\2", 4) + program;
            EXPECT_EQ(ReadFileBytes(out / c.program), program);
            EXPECT_EQ(errors, "volcat: " + (out / c.program).lexically_relative(dir / "out").string() +
                                  ": not text, written as it is\n");
            // The bytes --show prints of the same file.
            const VolcatRun shown = RunVolcat(dir.path(), {"--show", std::string("/") + c.text, c.image});
            EXPECT_EQ(shown.exitCode, 0) << shown.err;
            EXPECT_EQ(shown.out, shownText);
        }
    }
}

}  // namespace
}  // namespace volcat::test
