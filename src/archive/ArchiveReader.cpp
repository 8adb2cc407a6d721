/*
 * Reads an archive, or one file compressed alone, through libarchive loaded at run time, member by
 * member from a StoredBytes source. Open checks that the library loaded, then OpenArchive builds a
 * libarchive reader whose read, skip and seek callbacks serve the bytes from memory or from a file
 * at position_. A zip is first opened through its central directory and, failing that, as a
 * stream. Next fills a Member from each header and ReadData passes that member's data to a sink;
 * both, like Open, run with the thread's locale switched by Utf8Names. Error gives this code's own
 * reason for a failed open before libarchive's.
 */
#include "archive/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cstring>

#include "archive/ArchiveNames.h"
#include "image/SharedLibrary.h"

// libarchive's run-time name; a test build names one that is absent.
#ifndef VOLCAT_ARCHIVE_LIBRARY
#define VOLCAT_ARCHIVE_LIBRARY "libarchive.so.13"
#endif

namespace volcat {

namespace {

// Pieces of the archive handed to libarchive, and of a member's data taken from it.
constexpr std::size_t kPieceSize = 64 * 1024;

// Every libarchive function this reader calls, each typed from archive.h.
#define VOLCAT_ARCHIVE_FUNCTIONS(F)                                                                      \
    F(archive_read_new) F(archive_read_free) F(archive_read_support_format_raw)                          \
    F(archive_read_support_format_zip_streamable) F(archive_read_support_format_zip_seekable)            \
    F(archive_read_support_format_7zip) F(archive_read_support_format_rar)                               \
    F(archive_read_support_format_rar5) F(archive_read_support_format_tar)                               \
    F(archive_read_support_format_empty) F(archive_read_support_filter_gzip)                             \
    F(archive_read_support_filter_bzip2) F(archive_read_support_filter_xz)                               \
    F(archive_read_support_filter_lzma) F(archive_read_support_filter_zstd)                              \
    F(archive_read_set_callback_data) F(archive_read_set_read_callback) F(archive_read_set_skip_callback) \
    F(archive_read_set_seek_callback) F(archive_read_open1) F(archive_filter_code) F(archive_format)      \
    F(archive_read_next_header) F(archive_read_data) F(archive_error_string) F(archive_set_error)         \
    F(archive_entry_pathname) F(archive_entry_filetype) F(archive_entry_hardlink)                        \
    F(archive_entry_size_is_set) F(archive_entry_size) F(archive_entry_mtime_is_set)                     \
    F(archive_entry_mtime) F(archive_entry_mtime_nsec)

// Each pointer stays null until resolved; decltype of the archive.h declaration gives it the
// header's exact type, so every call through it is checked against archive.h.
struct ArchiveLibrary {
#define VOLCAT_ARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    VOLCAT_ARCHIVE_FUNCTIONS(VOLCAT_ARCHIVE_POINTER)
#undef VOLCAT_ARCHIVE_POINTER
    // Why libarchive could not be had; empty once every function is resolved.
    std::string error;
};

// libarchive, loaded by the first reader that opens an archive.
const ArchiveLibrary& Library() {
    // A function-local static is built once, on the first call, even when threads race; a failure
    // stays in error for the rest of the run and is never retried.
    static const ArchiveLibrary library = [] {
        ArchiveLibrary loaded;
        SharedLibrary shared(VOLCAT_ARCHIVE_LIBRARY);
// Resolve is tried for every name even after one has failed; whether the library is usable is
// judged from shared.Error() alone.
#define VOLCAT_ARCHIVE_RESOLVE(name) shared.Resolve(#name, loaded.name);
        VOLCAT_ARCHIVE_FUNCTIONS(VOLCAT_ARCHIVE_RESOLVE)
#undef VOLCAT_ARCHIVE_RESOLVE
        loaded.error = shared.Error();
        return loaded;
    }();
    return library;
}

// libarchive converts names into the charset of the current locale, which for
// this program is "C": only ASCII. While it reads, the thread's locale is C.UTF-8,
// so that names come out as UTF-8 (or, where no charset is known, as stored).
class Utf8Names {
public:
    Utf8Names() {
        // Made once per process and kept; when C.UTF-8 cannot be had, newlocale gives null and
        // names are converted under the locale already in use.
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // uselocale changes only the calling thread; previous_ stays null when no switch was made,
        // so the destructor then restores nothing.
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8);
    }
    ~Utf8Names() {
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    // Copying is deleted so that the earlier locale is restored exactly once.
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

struct ArchiveCallbacks {
    // libarchive's read callback: hands over up to kPieceSize bytes from position_ and moves
    // position_ past them; 0 means the end. For example, with length 100000 and position_ 65536 it
    // gives 34464 bytes, and the next call 0.
    static la_ssize_t Read(struct archive*, void* data, const void** piece) {
        auto& reader = *static_cast<ArchiveReader*>(data);
        const StoredBytes& bytes = reader.bytes_;
        // Clamped at 0 because a seek may leave position_ past the end; the read then gives 0
        // bytes.
        const std::int64_t left = std::max<std::int64_t>(bytes.length - reader.position_, 0);
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(left, kPieceSize));
        // Bytes in memory are handed over in place with no copy; the min keeps the pointer within
        // the buffer even past the end.
        if (bytes.descriptor < 0) {
            *piece = bytes.memory.data() + std::min(reader.position_, bytes.length);
        } else {
            // readBuffer_ holds kPieceSize bytes from construction, so first(size) always fits;
            // libarchive reads this piece until it calls again.
            const std::size_t got = bytes.ReadAt(reader.position_, std::span(reader.readBuffer_).first(size));
            // A short read of a file is a fatal error, not an early end, so a truncated file read
            // is not mistaken for a shorter archive.
            if (got < size) {
                Library().archive_set_error(reader.archive_, EIO, "the archive file cannot be read");
                return -1;
            }
            *piece = reader.readBuffer_.data();
        }
        reader.position_ += static_cast<std::int64_t>(size);
        return static_cast<la_ssize_t>(size);
    }

    // Moves position_ forward without reading. The request is clamped to the bytes left, and the
    // count actually passed over is returned: for example, with length 1000, position_ 900 and a
    // request of 500, it skips 100.
    static la_int64_t Skip(struct archive*, void* data, la_int64_t request) {
        auto& reader = *static_cast<ArchiveReader*>(data);
        const la_int64_t left = std::max<la_int64_t>(reader.bytes_.length - reader.position_, 0);
        const la_int64_t skipped = std::clamp<la_int64_t>(request, 0, left);
        reader.position_ += skipped;
        return skipped;
    }

    // Any whence other than SEEK_CUR or SEEK_END counts from 0. A target before the start fails;
    // one past the end is accepted, and reads from there give 0 bytes.
    static la_int64_t Seek(struct archive*, void* data, la_int64_t offset, int whence) {
        auto& reader = *static_cast<ArchiveReader*>(data);
        la_int64_t base = 0;
        if (whence == SEEK_CUR) base = reader.position_;
        if (whence == SEEK_END) base = reader.bytes_.length;
        const la_int64_t target = base + offset;
        if (target < 0) return ARCHIVE_FATAL;
        reader.position_ = target;
        return target;
    }
};

// Both buffers are made once, kPieceSize each, and reused for every piece of every member.
ArchiveReader::ArchiveReader() : readBuffer_(kPieceSize), dataBuffer_(kPieceSize) {}

ArchiveReader::~ArchiveReader() {
    // archive_ is set only after the library has loaded, so archive_read_free is resolved here.
    if (archive_) Library().archive_read_free(archive_);
}

bool ArchiveReader::LibraryLoads(std::string& reason) {
    reason = Library().error;
    return reason.empty();
}

bool ArchiveReader::Open(const StoredBytes& bytes, Packing packing) {
    // On failure openError_ holds the loader's reason, and Error reports it before anything from
    // libarchive.
    if (!LibraryLoads(openError_)) return false;
    const Utf8Names utf8Names;
    bytes_ = bytes;
    // A compressed file has only one form to try.
    if (packing == Packing::kCompressedFile) return OpenArchive(packing, false);
    // The central directory of a zip lies at its end: a zip cut short has none,
    // and what it still holds is read as a stream.
    return OpenArchive(packing, false) || OpenArchive(packing, true);
}

bool ArchiveReader::OpenArchive(Packing packing, bool streamedZip) {
    const ArchiveLibrary& library = Library();
    // Each attempt starts over with a fresh libarchive reader from byte 0, so the streamed zip
    // attempt is not disturbed by what the seekable one read.
    if (archive_) library.archive_read_free(archive_);
    position_ = 0;
    openError_.clear();
    // Records which attempt is current, so MembersStandAlone answers true only while the
    // central-directory form is open.
    streamedZip_ = streamedZip;
    archive_ = library.archive_read_new();
    if (!archive_) {
        openError_ = "out of memory";
        return false;
    }
    if (packing == Packing::kCompressedFile) {
        // The raw format shows the decompressed data as a single member.
        library.archive_read_support_format_raw(archive_);
    } else {
        if (streamedZip)
            library.archive_read_support_format_zip_streamable(archive_);
        else
            library.archive_read_support_format_zip_seekable(archive_);
        library.archive_read_support_format_7zip(archive_);
        library.archive_read_support_format_rar(archive_);
        library.archive_read_support_format_rar5(archive_);
        library.archive_read_support_format_tar(archive_);
        // Lets an archive of no bytes open with no members instead of failing.
        library.archive_read_support_format_empty(archive_);
    }
    // Compressors that libarchive decodes itself; none that would run an outside
    // program.
    library.archive_read_support_filter_gzip(archive_);
    library.archive_read_support_filter_bzip2(archive_);
    library.archive_read_support_filter_xz(archive_);
    library.archive_read_support_filter_lzma(archive_);
    library.archive_read_support_filter_zstd(archive_);
    library.archive_read_set_callback_data(archive_, this);
    library.archive_read_set_read_callback(archive_, ArchiveCallbacks::Read);
    library.archive_read_set_skip_callback(archive_, ArchiveCallbacks::Skip);
    library.archive_read_set_seek_callback(archive_, ArchiveCallbacks::Seek);
    // openError_ stays empty here, so Error reports libarchive's own reason.
    if (library.archive_read_open1(archive_) != ARCHIVE_OK) return false;
    // The raw format takes any bytes: only a compressor's data is a compressed file.
    if (packing == Packing::kCompressedFile && library.archive_filter_code(archive_, 0) == ARCHIVE_FILTER_NONE) {
        openError_ = "not gzip, bzip2, xz or zstd data";
        return false;
    }
    return true;
}

bool ArchiveReader::IsZip() const {
    // The mask drops libarchive's variant bits, so every zip variant counts; false before any
    // archive is open.
    return archive_ && (Library().archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

ArchiveReader::Step ArchiveReader::Next(Member& member) {
    const ArchiveLibrary& library = Library();
    const Utf8Names utf8Names;
    archive_entry* entry = nullptr;
    const int result = library.archive_read_next_header(archive_, &entry);
    if (result == ARCHIVE_EOF) return Step::kEnd;
    // ARCHIVE_WARN still gives a member; only worse results, or a missing entry, end reading.
    if (result < ARCHIVE_WARN || !entry) return Step::kFault;
    const char* name = library.archive_entry_pathname(entry);
    member.name = name ? name : "";
    // Applies to both zip attempts; names from other formats keep the bytes libarchive gave.
    if (IsZip()) member.name = ZipNameAsUtf8(member.name);
    const auto type = library.archive_entry_filetype(entry);
    // A hard link is a name for another member's data: never followed.
    if (type == AE_IFDIR)
        member.kind = MemberKind::kFolder;
    else if (type == AE_IFREG && !library.archive_entry_hardlink(entry))
        member.kind = MemberKind::kRegularFile;
    else
        member.kind = MemberKind::kOther;
    // A size or time the header does not hold is left at zero with its flag false, so callers can
    // tell unknown from zero.
    member.sizeDeclared = library.archive_entry_size_is_set(entry) != 0;
    member.declaredSize = member.sizeDeclared ? library.archive_entry_size(entry) : 0;
    member.timeKept = library.archive_entry_mtime_is_set(entry) != 0;
    member.time = member.timeKept ? timespec{library.archive_entry_mtime(entry), library.archive_entry_mtime_nsec(entry)} : timespec{};
    return Step::kMember;
}

ArchiveReader::DataEnd ArchiveReader::ReadData(const DataSink& sink) {
    const Utf8Names utf8Names;
    for (;;) {
        // Each call fills dataBuffer_ with the member's next bytes; 0 means the member is done,
        // and any negative result is a fault.
        const la_ssize_t got = Library().archive_read_data(archive_, dataBuffer_.data(), dataBuffer_.size());
        if (got < 0) return DataEnd::kFault;
        if (got == 0) return DataEnd::kWhole;
        // The sink sees a view of dataBuffer_ that the next call overwrites, so it must copy
        // whatever it keeps.
        if (!sink(std::span(dataBuffer_).first(static_cast<std::size_t>(got)))) return DataEnd::kStopped;
    }
}

std::string ArchiveReader::Error() const {
    // openError_ is set only for causes found by this code (library missing, out of memory, not
    // compressed data) and comes before libarchive's text.
    if (!openError_.empty()) return openError_;
    const char* reason = archive_ ? Library().archive_error_string(archive_) : nullptr;
    std::string text = reason ? reason : "unknown error";
    // Some of libarchive's reasons end in a line feed.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace volcat
