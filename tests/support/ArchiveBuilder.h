#pragma once
// Packs members into archives of every kind volcat reads, in memory, through
// libarchive's writer; and a few archives libarchive would not write: a zip whose
// name flags and declared sizes are set by hand, a tar whose header declares more
// than it holds.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace volcat::test {

// The time archives give their members: whole seconds, which every kind keeps.
constexpr std::time_t kMemberTime = 1400000000;

struct ArchiveMember {
    enum class Type { kFile, kFolder, kSymlink, kFifo };
    std::string path;  // raw bytes, stored as given
    Type type = Type::kFile;
    std::string bytes = {};       // a file's
    std::string linkTarget = {};  // a symlink's
    bool timed = true;            // kMemberTime, or no time at all
};

struct ArchiveKind {
    std::string name;       // for messages
    std::string extension;  // what volcat recognises it by
    std::string format;     // libarchive's format name
    std::string filter;     // libarchive's filter name, or empty
    std::string options;    // libarchive's writer options, or empty
    bool keepsSpecialFiles = true;  // symlinks and FIFOs
};

inline const std::vector<ArchiveKind>& AllArchiveKinds() {
    static const std::vector<ArchiveKind> kinds = {
        {"zip stored", ".zip", "zip", "", "zip:compression=store", false},
        {"zip deflated", ".zip", "zip", "", "zip:compression=deflate", false},
        {"7z", ".7z", "7zip", "", ""},
        {"tar", ".tar", "paxr", "", ""},
        {"tar.gz", ".tar.gz", "paxr", "gzip", ""},
        {"tgz", ".tgz", "paxr", "gzip", ""},
        {"tar.bz2", ".tar.bz2", "paxr", "bzip2", ""},
        {"tar.xz", ".tar.xz", "paxr", "xz", ""},
        {"tar.zst", ".tar.zst", "paxr", "zstd", ""},
    };
    return kinds;
}

inline const ArchiveKind& ZipDeflated() { return AllArchiveKinds()[1]; }
inline const ArchiveKind& TarGz() { return AllArchiveKinds()[4]; }

// The members packed in order into an archive of kind; with a passphrase every
// file is encrypted (zip only).
inline std::string PackArchive(const ArchiveKind& kind, const std::vector<ArchiveMember>& members,
                               const std::string& passphrase = {}) {
    std::string packed;
    struct archive* writer = archive_write_new();
    const auto check = [&](int status, const std::string& what) {
        if (status < ARCHIVE_WARN) {
            const std::string reason = archive_error_string(writer) ? archive_error_string(writer) : "";
            archive_write_free(writer);
            throw std::runtime_error(kind.name + ": " + what + ": " + reason);
        }
    };
    check(archive_write_set_format_by_name(writer, kind.format.c_str()), "format");
    if (!kind.filter.empty()) check(archive_write_add_filter_by_name(writer, kind.filter.c_str()), "filter");
    if (!kind.options.empty()) check(archive_write_set_options(writer, kind.options.c_str()), "options");
    if (!passphrase.empty()) {
        check(archive_write_set_options(writer, "zip:encryption=zipcrypt"), "encryption");
        check(archive_write_set_passphrase(writer, passphrase.c_str()), "passphrase");
    }
    check(archive_write_set_bytes_in_last_block(writer, 1), "block");
    const auto append = [](struct archive*, void* to, const void* bytes, size_t count) -> la_ssize_t {
        static_cast<std::string*>(to)->append(static_cast<const char*>(bytes), count);
        return static_cast<la_ssize_t>(count);
    };
    check(archive_write_open2(writer, &packed, nullptr, append, nullptr, nullptr), "open");
    for (const ArchiveMember& member : members) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, member.path.c_str());
        if (member.timed) archive_entry_set_mtime(entry, kMemberTime, 0);
        switch (member.type) {
            case ArchiveMember::Type::kFile:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
                break;
            case ArchiveMember::Type::kFolder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case ArchiveMember::Type::kSymlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_copy_symlink(entry, member.linkTarget.c_str());
                break;
            case ArchiveMember::Type::kFifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
        }
        archive_entry_set_perm(entry, member.type == ArchiveMember::Type::kFolder ? 0755 : 0644);
        const int status = archive_write_header(writer, entry);
        archive_entry_free(entry);
        check(status, member.path);
        if (!member.bytes.empty())
            check(static_cast<int>(archive_write_data(writer, member.bytes.data(), member.bytes.size()) < 0
                                       ? ARCHIVE_FATAL
                                       : ARCHIVE_OK),
                  member.path);
    }
    check(archive_write_close(writer), "close");
    archive_write_free(writer);
    return packed;
}

// ---------------------------------------------------------------- zip by hand

// A zip entry whose every header field is chosen: the UTF-8 name flag, a
// declared size that the data need not have, a Unicode Path field.
struct HandZipEntry {
    std::string name;  // raw bytes
    std::string data;  // stored as is
    bool utf8Flag = false;
    // A size declared in both headers for deflated data that inflates to nothing:
    // the data is then the empty deflate stream, whatever data says.
    std::uint32_t declaredSize = 0;
    // Info-ZIP's Unicode Path extra field, which names the entry in UTF-8 beside
    // its stored name; none when empty.
    std::string unicodePath = {};
};

inline std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PutLe(std::string& to, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string HandZip(const std::vector<HandZipEntry>& entries) {
    constexpr std::uint16_t kUtf8NameFlag = 0x0800;
    constexpr std::uint16_t kDosTime = 0, kDosDate = (2014 - 1980) << 9 | 5 << 5 | 13;
    std::string zip, central;
    for (const HandZipEntry& entry : entries) {
        const bool bomb = entry.declaredSize != 0;
        const std::string data = bomb ? std::string("\x03\x00", 2) : entry.data;
        const std::uint32_t size = bomb ? entry.declaredSize : static_cast<std::uint32_t>(data.size());
        const std::uint32_t crc = bomb ? 0 : Crc32(data);
        const std::uint16_t flags = entry.utf8Flag ? kUtf8NameFlag : 0;
        const std::uint16_t method = bomb ? 8 : 0;
        std::string extra;
        if (!entry.unicodePath.empty()) {
            PutLe(extra, 0x7075, 2);
            PutLe(extra, static_cast<std::uint32_t>(5 + entry.unicodePath.size()), 2);
            extra += '\x01';  // version
            PutLe(extra, Crc32(entry.name), 4);
            extra += entry.unicodePath;
        }
        const auto common = [&](std::string& to) {
            PutLe(to, 20, 2);  // version needed
            PutLe(to, flags, 2);
            PutLe(to, method, 2);
            PutLe(to, kDosTime, 2);
            PutLe(to, kDosDate, 2);
            PutLe(to, crc, 4);
            PutLe(to, static_cast<std::uint32_t>(data.size()), 4);
            PutLe(to, size, 4);
            PutLe(to, static_cast<std::uint32_t>(entry.name.size()), 2);
            PutLe(to, static_cast<std::uint32_t>(extra.size()), 2);
        };
        const auto offset = static_cast<std::uint32_t>(zip.size());
        PutLe(zip, 0x04034b50, 4);
        common(zip);
        zip += entry.name + extra + data;
        PutLe(central, 0x02014b50, 4);
        PutLe(central, 3 << 8 | 20, 2);  // made by Unix
        common(central);
        PutLe(central, 0, 2);  // comment length
        PutLe(central, 0, 2);  // disk
        PutLe(central, 0, 2);  // internal attributes
        PutLe(central, 0100644u << 16, 4);
        PutLe(central, offset, 4);
        central += entry.name + extra;
    }
    const auto centralAt = static_cast<std::uint32_t>(zip.size());
    zip += central;
    PutLe(zip, 0x06054b50, 4);
    PutLe(zip, 0, 4);  // disks
    PutLe(zip, static_cast<std::uint32_t>(entries.size()), 2);
    PutLe(zip, static_cast<std::uint32_t>(entries.size()), 2);
    PutLe(zip, static_cast<std::uint32_t>(central.size()), 4);
    PutLe(zip, centralAt, 4);
    PutLe(zip, 0, 2);  // comment length
    return zip;
}

// The zip with 2000 bytes of member's data overwritten, 1000 bytes past its start
// (the first copy of the member's name is in its local header). Not with zeros:
// a disk image is mostly zeros already.
inline std::string DamageZipMember(std::string zip, const std::string& member) {
    constexpr std::size_t kLocalHeader = 30, kExtraLengthAt = 28;
    const std::size_t name = zip.find(member);
    if (name == std::string::npos || name < kLocalHeader) throw std::runtime_error("no member " + member);
    const std::size_t header = name - kLocalHeader;
    const std::size_t extra = static_cast<std::uint8_t>(zip[header + kExtraLengthAt]) |
                              static_cast<std::size_t>(static_cast<std::uint8_t>(zip[header + kExtraLengthAt + 1])) << 8;
    zip.replace(name + member.size() + extra + 1000, 2000, 2000, '\xA5');
    return zip;
}

// ---------------------------------------------------------------- tar by hand

// A ustar header of a regular file that declares size bytes.
inline std::string UstarHeader(const std::string& name, std::uint64_t size) {
    std::string header(512, '\0');
    const auto octal = [&](std::size_t at, std::size_t width, std::uint64_t value) {
        for (std::size_t i = width - 1; i-- > 0; value >>= 3) header[at + i] = static_cast<char>('0' + (value & 7));
    };
    header.replace(0, name.size(), name);
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, size);
    octal(136, 12, static_cast<std::uint64_t>(kMemberTime));
    header[156] = '0';
    header.replace(257, 8, std::string("ustar\0" "00", 8));
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<std::uint8_t>(c);
    octal(148, 7, sum);
    return header;
}

// A tar file whose first member, name, declares size bytes that lie as a hole
// (sparse on the disk), followed by the members of rest (a whole tar).
inline void WriteTarWithHole(const std::filesystem::path& path, const std::string& name, std::uint64_t size,
                             const std::string& rest) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) throw std::runtime_error("cannot make " + path.string());
    const std::string header = UstarHeader(name, size);
    const bool written =
        ::pwrite(file, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
        ::pwrite(file, rest.data(), rest.size(), static_cast<off_t>(512 + (size + 511) / 512 * 512)) ==
            static_cast<ssize_t>(rest.size());
    ::close(file);
    if (!written) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace volcat::test
