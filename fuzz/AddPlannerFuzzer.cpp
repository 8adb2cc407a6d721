// Fuzz target: the planner of a change, on a crafted disk. The input is an 8-byte
// script and the disk's bytes. The disk is written to a file; when its format is
// one VOLCAT writes and its usage checks are sound (the gate of every change), a
// few operations chosen by the script (an add of a small file named by the script,
// a directory made, an entry of the disk deleted) run on its editor, and the
// result is written and verified exactly as a change is. It must be refused, or
// verify: anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "output/HostText.h"
#include "write/ChangeVerification.h"
#include "write/EditorFactory.h"
#include "write/ImageChange.h"

namespace volcat::fuzz {
namespace {

constexpr std::size_t kScriptBytes = 8;
constexpr int kMostOperations = 3;

// A name from two script bytes: a letter, a digit, an extension.
std::wstring NameFrom(std::uint8_t a, std::uint8_t b) {
    return std::wstring{static_cast<wchar_t>(L'A' + a % 26), static_cast<wchar_t>(L'0' + b % 10)} +
           (b & 0x80 ? L"" : L".BIN");
}

// The request and host file of one scripted operation; empty mode for none.
WriteRequest Operation(const std::uint8_t* script, int step, const DiskSnapshot& before, std::vector<HostItem>& files) {
    const std::uint8_t kind = script[step];
    const std::uint8_t a = script[3 + step];
    const std::uint8_t b = script[6 + (step & 1)];
    WriteRequest request;
    // A directory of the disk, or the root, to work in.
    std::wstring directory = L"/";
    std::vector<std::wstring> paths;
    for (const auto& [path, entry] : before.entries)
        if (path.find(L'\x01') == std::wstring::npos) paths.push_back(path);
    switch (kind % 4) {
    case 0:
    case 1: {
        request.mode = WriteMode::kAdd;
        if (kind & 0x10 && !paths.empty()) {
            const auto& entry = before.entries.at(paths[a % paths.size()]);
            if (entry.directory) directory = paths[a % paths.size()];
        }
        request.into = EncodeUtf8(directory);
        request.overwrite = (kind & 0x20) != 0;
        FileToAdd file;
        file.name = NameFrom(a, b);
        file.nameFromHost = (kind & 0x40) != 0;
        file.data.resize(static_cast<std::size_t>(a) * (kind & 0x80 ? 5 : 1), static_cast<std::uint8_t>(b));
        if (kind & 0x08) file.loadAddress = static_cast<std::uint16_t>(a << 8 | b);
        file.protect = (kind & 0x04) != 0 && (b & 1) != 0;
        files.push_back(FileItem(std::move(file)));
        break;
    }
    case 2:
        request.mode = WriteMode::kMakeDirectory;
        request.pathInImage = "/D" + std::string(1, static_cast<char>('A' + a % 26));
        break;
    default:
        if (paths.empty()) break;
        request.mode = WriteMode::kDelete;
        request.pathInImage = EncodeUtf8(paths[a % paths.size()]);
        break;
    }
    return request;
}

}  // namespace
}  // namespace volcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    if (size < fuzz::kScriptBytes) return 0;
    const fuzz::FuzzScratch& scratch = fuzz::FuzzScratch::Get();
    const std::string image = scratch.WriteFile("disk.img", data + fuzz::kScriptBytes, size - fuzz::kScriptBytes);
    std::string why;
    const auto before = TakeSnapshot(image, why);
    if (!before || !before->usage.Sound()) return 0;
    std::vector<std::uint8_t> disk(data + fuzz::kScriptBytes, data + size);
    const auto editor = CreateEditor(before->osType, disk, FileDate{2024, 5, 17});
    if (!editor) return 0;
    ExpectedChange expected;
    expected.imageLength = before->imageLength;
    for (int step = 0; step < fuzz::kMostOperations; ++step) {
        std::vector<HostItem> files;
        const WriteRequest request = fuzz::Operation(data, step, *before, files);
        if (request.mode == WriteMode::kNone) continue;
        // A refused operation may leave the bytes half changed: they are thrown away.
        if (!EditInMemory(*editor, disk, request, files, *before, expected).empty()) return 0;
    }
    const std::string changed = scratch.WriteFile("changed.img", disk.data(), disk.size());
    const auto after = TakeSnapshot(changed, why);
    if (!after) std::abort();
    if (!VerifyChange(*before, *after, expected).empty()) std::abort();
    return 0;
}
