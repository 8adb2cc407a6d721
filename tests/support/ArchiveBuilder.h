#pragma once
// Builds small archives in memory with libarchive's writers, for tests:
//   ArchiveBuilder(ArchiveBuilder::kZip).file("GAMES/A.DSK", bytes).folder("EMPTY").bytes()
// Names are written as given, byte for byte: a zip without utf8Names() carries
// no UTF-8 flag, as DOS archivers wrote them.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace volcat::test {

class ArchiveBuilder {
public:
    enum Kind { kZip, kZipStored, kTar, kTarGz, kSevenZip };

    explicit ArchiveBuilder(Kind kind) : kind_(kind) {}

    ArchiveBuilder& file(const std::string& name, const std::string& bytes, std::time_t time = kDefaultTime) {
        entries_.push_back({name, bytes, AE_IFREG, {}, time});
        return *this;
    }
    ArchiveBuilder& folder(const std::string& name) {
        entries_.push_back({name, {}, AE_IFDIR, {}, kDefaultTime});
        return *this;
    }
    ArchiveBuilder& symlink(const std::string& name, const std::string& target) {
        entries_.push_back({name, {}, AE_IFLNK, target, kDefaultTime});
        return *this;
    }
    ArchiveBuilder& hardlink(const std::string& name, const std::string& target) {
        entries_.push_back({name, {}, 0, target, kDefaultTime});
        return *this;
    }
    // Zip: names are marked as UTF-8.
    ArchiveBuilder& utf8Names() {
        utf8Names_ = true;
        return *this;
    }
    // Zip: every member encrypted (traditional PKWARE encryption).
    ArchiveBuilder& encrypted() {
        encrypted_ = true;
        return *this;
    }

    std::string bytes() const {
        // libarchive writes a name flagged as UTF-8 only when the locale is UTF-8.
        const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        const locale_t previous = utf8Names_ ? ::uselocale(utf8) : static_cast<locale_t>(nullptr);
        std::string out;
        struct archive* writer = archive_write_new();
        switch (kind_) {
        case kZip: archive_write_set_format_zip(writer); break;
        case kZipStored:
            archive_write_set_format_zip(writer);
            archive_write_set_option(writer, "zip", "compression", "store");
            break;
        case kTar: archive_write_set_format_gnutar(writer); break;
        case kTarGz:
            archive_write_set_format_gnutar(writer);
            archive_write_add_filter_gzip(writer);
            break;
        case kSevenZip: archive_write_set_format_7zip(writer); break;
        }
        if (utf8Names_) archive_write_set_option(writer, "zip", "hdrcharset", "UTF-8");
        if (encrypted_) {
            archive_write_set_option(writer, "zip", "encryption", "zipcrypt");
            archive_write_set_passphrase(writer, "secret");
        }
        archive_write_set_bytes_in_last_block(writer, 1);
        archive_write_open(writer, &out, nullptr, Append, nullptr);
        for (const Entry& entry : entries_) {
            struct archive_entry* header = archive_entry_new();
            archive_entry_copy_pathname(header, entry.name.c_str());
            archive_entry_set_mtime(header, entry.time, 0);
            if (entry.type == 0) {
                archive_entry_set_filetype(header, AE_IFREG);
                archive_entry_copy_hardlink(header, entry.target.c_str());
                archive_entry_set_size(header, 0);
            } else {
                archive_entry_set_filetype(header, entry.type);
                archive_entry_set_perm(header, entry.type == AE_IFDIR ? 0755 : 0644);
                archive_entry_set_size(header, static_cast<la_int64_t>(entry.bytes.size()));
                if (entry.type == AE_IFLNK) archive_entry_copy_symlink(header, entry.target.c_str());
            }
            if (archive_write_header(writer, header) != ARCHIVE_OK) Fail(writer);
            if (!entry.bytes.empty() &&
                archive_write_data(writer, entry.bytes.data(), entry.bytes.size()) != static_cast<la_ssize_t>(entry.bytes.size()))
                Fail(writer);
            archive_entry_free(header);
        }
        if (archive_write_close(writer) != ARCHIVE_OK) Fail(writer);
        archive_write_free(writer);
        if (previous != static_cast<locale_t>(nullptr)) ::uselocale(previous);
        if (utf8 != static_cast<locale_t>(nullptr)) ::freelocale(utf8);
        return out;
    }

    void writeTo(const std::filesystem::path& path) const { WriteFileBytes(path, bytes()); }

private:
    static constexpr std::time_t kDefaultTime = 1000000000;
    struct Entry {
        std::string name;
        std::string bytes;
        unsigned type;
        std::string target;
        std::time_t time;
    };


    static la_ssize_t Append(struct archive*, void* data, const void* bytes, size_t size) {
        static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
        return static_cast<la_ssize_t>(size);
    }
    [[noreturn]] static void Fail(struct archive* writer) {
        std::fprintf(stderr, "ArchiveBuilder: %s\n", archive_error_string(writer));
        std::abort();
    }

    Kind kind_;
    std::vector<Entry> entries_;
    bool utf8Names_ = false;
    bool encrypted_ = false;
};

}  // namespace volcat::test
