/*
 * Writes the --usage records, holding each disk in pending_ until it can be written. ImageBegins
 * and LogicalDiskFound set the pending disk. When the walk enters that disk's root, its usage is
 * measured through the reader and the record is written. Any later event that passes the disk
 * without its root writes the record without counts: a non-root directory, the next logical disk,
 * the image's end, or an overflow. WriteRecord picks the text table or a JSON line, sets
 * problemFound_, and clears pending_.
 */
#include "lists/UsageWriter.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "output/JsonText.h"

namespace volcat {

namespace {

// The columns of a text record; the disk's shown path comes last, as long as it is.
constexpr std::wstring_view kTextHeader =
    L"Format       Size  Image  Files  Dirs  Disks   Used   Free  Largest    Slots  Disk\n";
constexpr std::wstring_view kProblemPrefix = L"    problem: ";
constexpr std::wstring_view kNotePrefix = L"    note: ";
constexpr std::wstring_view kUnknownFormat = L"not a disk of a known format";
constexpr std::wstring_view kUnknown = L"-";
constexpr std::wstring_view kImageUnreadable = L"the image cannot be read";
constexpr std::wstring_view kDiskUnreadable = L"the logical disk's first block cannot be read";
constexpr std::wstring_view kReadError = L"read error";
constexpr std::wstring_view kIoError = L"io error";

// Right-aligns by default: "12" at width 7 becomes five spaces then "12". With left set, the
// spaces follow the text. Text longer than the width is neither cut nor padded.
void AppendPadded(std::wstring& out, std::wstring_view text, std::size_t width, bool left = false) {
    if (left) out += text;
    if (text.size() < width) out.append(width - text.size(), L' ');
    if (!left) out += text;
}

// A count as text, or "-" where the format keeps none; formatted on the stack, as
// every disk of a collection takes nine of them.
class CountText {
public:
    // A 64-bit count takes at most 20 characters with its sign, so 24 is enough. The ASCII digits
    // are widened one by one, and the view points into this object's own array, so it is used only
    // while the CountText lives.
    explicit CountText(const std::optional<std::int64_t>& value) {
        if (!value) {
            text_ = kUnknown;
            return;
        }
        std::array<char, 24> digits{};
        char* end = std::to_chars(digits.data(), digits.data() + digits.size(), *value).ptr;
        const auto length = static_cast<std::size_t>(end - digits.data());
        std::copy(digits.data(), end, characters_.begin());
        text_ = std::wstring_view(characters_.data(), length);
    }
    std::wstring_view view() const { return text_; }

private:
    std::array<wchar_t, 24> characters_{};
    std::wstring_view text_;
};

}  // namespace

UsageWriter::UsageWriter(OutputFile& file, bool json) : file_(file), json_(json) {}

void UsageWriter::ImageBegins(const ImageRef& image, const Detection& detection) {
    // Nothing vouches for an image that no reader knows: a health check cannot pass it.
    pending_ = PendingDisk{&image, {}, OsTypeName(detection.osType), detection.osType == OS_UNKNOWN};
    // An unreadable image's record goes out at once with its message; WriteRecord clears pending_,
    // so no later event writes it again.
    if (detection.osType == OS_READ_ERROR) WriteRecord(nullptr, kImageUnreadable);
}

void UsageWriter::ImageEnds(const ImageRef&) { FlushPending(); }

void UsageWriter::WalkOverflowed(const ImageRef&) { FlushPending(); }

void UsageWriter::LogicalDiskFound(const LogicalDiskRef& disk) {
    // A disk still waiting never met its root; it goes out without counts before the new disk
    // takes its place.
    FlushPending();
    pending_ = PendingDisk{&disk.image, std::wstring(disk.pathInImage), OsTypeName(disk.detectedType)};
    if (disk.detectedType == OS_READ_ERROR) WriteRecord(nullptr, kDiskUnreadable);
}

void UsageWriter::DirectoryBegins(const DirectoryRef& directory) {
    // A directory that is not a disk root, reached while a disk still waits, means that disk had
    // no root of its own.
    if (!directory.diskRoot) {
        FlushPending();
        return;
    }
    // A root whose disk was already written, or arrives with none pending, adds nothing.
    if (!pending_) return;
    const DiskUsage usage = directory.disk.reader.MeasureUsage();
    WriteRecord(&usage);
}

void UsageWriter::FlushPending() {
    if (pending_) WriteRecord(nullptr);
}

void UsageWriter::WriteRecord(const DiskUsage* usage, std::wstring_view error) {
    // Only unsound usage, an error or an unknown format sets the flag; notes never do, and nothing
    // clears it.
    if (usage && !usage->Sound()) problemFound_ = true;
    // Needs a pending disk: every caller has either just set pending_ or checked it.
    if (!error.empty() || pending_->unknownFormat) problemFound_ = true;
    if (json_)
        WriteJson(usage, error);
    else
        WriteText(usage, error);
    pending_.reset();
}

void UsageWriter::WriteText(const DiskUsage* usage, std::wstring_view error) {
    // The header comes before the first text record only, so a run that meets no disk writes none.
    if (!headerWritten_) {
        file_.Write(kTextHeader);
        headerWritten_ = true;
    }
    std::wstring& text = text_;
    text.clear();
    AppendPadded(text, pending_->format, 10, true);
    // A disk that was not walked has no counts: each column is "-".
    const DiskUsage none;
    const DiskUsage& shown = usage ? *usage : none;
    // The counts every walked disk has are passed through known, so without a measured usage they
    // show "-" like the rest.
    const auto known = [&](std::int64_t value) { return usage ? std::optional(value) : std::nullopt; };
    AppendPadded(text, CountText(shown.diskBlocks).view(), 7);
    AppendPadded(text, CountText(known(shown.imageBlocks)).view(), 7);
    AppendPadded(text, CountText(known(shown.files)).view(), 7);
    AppendPadded(text, CountText(known(shown.directories)).view(), 6);
    AppendPadded(text, CountText(known(shown.logicalDisks)).view(), 7);
    AppendPadded(text, CountText(shown.usedBlocks).view(), 7);
    AppendPadded(text, CountText(shown.freeBlocks).view(), 7);
    AppendPadded(text, CountText(shown.largestFree).view(), 9);
    std::wstring_view slots = kUnknown;
    std::array<wchar_t, 50> slotsText{};
    // Shown as used/total, so 12 of 64 slots gives "12/64". The 50 characters hold two counts of
    // at most 24 each plus the slash.
    if (shown.slotsUsed) {
        const CountText used(shown.slotsUsed);
        const CountText total(shown.slotsTotal);
        auto end = std::copy(used.view().begin(), used.view().end(), slotsText.begin());
        *end++ = L'/';
        end = std::copy(total.view().begin(), total.view().end(), end);
        slots = std::wstring_view(slotsText.data(), static_cast<std::size_t>(end - slotsText.begin()));
    }
    AppendPadded(text, slots, 9);
    // The disk's path is folder, image name and path in image, written last and unpadded, as long
    // as it is.
    text += L"  ";
    text += pending_->image->folder;
    text += pending_->image->name;
    text += pending_->pathInImage;
    text += L'\n';
    const auto addLines = [&](std::wstring_view prefix, const std::vector<std::wstring>& lines) {
        for (const std::wstring& line : lines) text.append(prefix).append(line).append(L"\n");
    };
    // Problems come in a fixed order: the read error, the unknown format, the reader's problems,
    // then the unowned ones; notes come last.
    if (!error.empty()) text.append(kProblemPrefix).append(error).append(L"\n");
    if (pending_->unknownFormat) text.append(kProblemPrefix).append(kUnknownFormat).append(L"\n");
    addLines(kProblemPrefix, shown.problems);
    addLines(kProblemPrefix, shown.unowned);
    addLines(kNotePrefix, shown.notes);
    file_.Write(text);
}

void UsageWriter::WriteJson(const DiskUsage* usage, std::wstring_view error) {
    line_.assign("{\"type\":\"usage\"");
    AppendJsonText(line_, "folder", pending_->image->folder);
    AppendJsonText(line_, "image", pending_->image->name);
    if (!pending_->pathInImage.empty()) AppendJsonText(line_, "path", pending_->pathInImage);
    if (!error.empty()) {
        // "read error" for an image and "io error" for a logical disk, told apart by the empty
        // path; the format is then left out, and the full message goes into "problems".
        AppendJsonText(line_, "error", pending_->pathInImage.empty() ? kReadError : kIoError);
    } else {
        AppendJsonText(line_, "format", pending_->format);
    }
    if (usage) {
        const auto add = [&](std::string_view key, const std::optional<std::int64_t>& value) {
            AppendJsonCount(line_, key, value);
        };
        add("diskBlocks", usage->diskBlocks);
        add("imageBlocks", usage->imageBlocks);
        add("files", usage->files);
        add("dirs", usage->directories);
        add("logicalDisks", usage->logicalDisks);
        add("usedBlocks", usage->usedBlocks);
        add("freeBlocks", usage->freeBlocks);
        add("largestFree", usage->largestFree);
        add("freeAreas", usage->freeAreas);
        add("slotsUsed", usage->slotsUsed);
        add("slotsTotal", usage->slotsTotal);
    }
    line_ += ",\"problems\":[";
    bool first = true;
    // A comma goes before every string but the first; first is reset for the notes array.
    const auto addText = [&](std::wstring_view text) {
        if (!first) line_ += ',';
        first = false;
        AppendJsonString(line_, text);
    };
    if (!error.empty()) addText(error);
    if (pending_->unknownFormat) addText(kUnknownFormat);
    if (usage) {
        for (const std::wstring& problem : usage->problems) addText(problem);
        for (const std::wstring& problem : usage->unowned) addText(problem);
    }
    line_ += "],\"notes\":[";
    first = true;
    if (usage)
        for (const std::wstring& note : usage->notes) addText(note);
    line_ += "]}\n";
    // The whole record is one object on one line, ending in "]}\n".
    file_.WriteEncoded(line_);
}

}  // namespace volcat
