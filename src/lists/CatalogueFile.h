#pragma once
// What every catalogue file writes alike: the full list, the table and the short
// list carry the lines of what could not be read in the same words.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "listing/WalkEvents.h"
#include "output/OutputFile.h"
#include "output/PrintfForms.h"

namespace volcat {

// Puts bytes at out, which has room for them; answers the end.
inline char* PutBytes(char* out, std::string_view bytes) { return std::copy(bytes.begin(), bytes.end(), out); }

class CatalogueFile : public WalkEvents {
public:
    void FolderUnreachable(const FolderRef& folder) override;
    void FolderUnlisted(const FolderRef& folder) override;
    void ArchiveUnreadable(const FolderRef& archive, std::string_view reason) override;
    void WalkOverflowed(const ImageRef& image) override;

protected:
    explicit CatalogueFile(OutputFile& file) : file_(file) {}

    // The line of an image whose detection is a read error.
    void WriteReadError(const ImageRef& image);

    // Writes the form with its conversions filled.
    template <std::size_t Conversions, class... Arguments>
    void WriteLine(const LineForm<Conversions>& form, const Arguments&... arguments) {
        line_.clear();
        AppendForm(line_, form, arguments...);
        file_.Write(line_);
    }

    // Writes a form whose conversions are all "%s" (wide text, or bytes encoded for
    // this file), put together in place in the file's buffer: the lines a catalogue
    // writes for each of its directories.
    template <std::size_t Conversions, class... Texts>
    void PutTextLine(const LineForm<Conversions>& form, const Texts&... texts) {
        static_assert(sizeof...(Texts) == Conversions);
        std::size_t formBytes = 0;
        for (const std::string_view piece : form.pieces) formBytes += piece.size();
        // A form's line end may become two bytes, as any character of the texts may.
        const std::size_t mostBytes =
            (formBytes + (std::size_t{0} + ... + texts.size())) * file_.MostBytesPerCharacter();
        char* out = PutPiece(file_.Reserve(mostBytes), form.pieces[0]);
        [[maybe_unused]] std::size_t piece = 0;
        ((out = PutPiece(PutText(out, texts), form.pieces[++piece])), ...);
        file_.Commit(out);
    }
    // A text of a line, or bytes already encoded for this file.
    char* PutText(char* out, std::wstring_view text) const { return file_.EncodeInto(text, out); }
    char* PutText(char* out, std::string_view encoded) const { return PutBytes(out, encoded); }

    // The three numbers that end a file line, each after its piece of the form
    // ("%04d" blocks, "%06o" address, "%06o" length), and the line end, which is the
    // form's last piece.
    template <std::size_t Conversions>
    char* PutFileNumbers(char* out, const CatalogItem& item, const LineForm<Conversions>& form) const {
        static_assert(Conversions >= 3);
        out = PutBytes(out, form.pieces[Conversions - 3]);
        out = PutDecimal04(out, item.blockCount);
        out = PutBytes(out, form.pieces[Conversions - 2]);
        out = PutOctal06(out, item.loadAddress);
        out = PutBytes(out, form.pieces[Conversions - 1]);
        out = PutOctal06(out, item.length);
        return PutBytes(out, file_.LineEnd());
    }

    // A piece of a form (ASCII), its line ends in the file's own.
    char* PutPiece(char* out, std::string_view piece) const {
        for (const char byte : piece) out = byte == '\n' ? PutBytes(out, file_.LineEnd()) : (*out = byte, out + 1);
        return out;
    }

    static constexpr std::size_t kNameColumnWidth = 14;
    // A file line without its name and the table's row start: the padding of the
    // name, the words, three numbers and the line end.
    static constexpr std::size_t kMostFileLineBytes = kNameColumnWidth + 32 + 3 * kMostNumberCharacters + 2;

    OutputFile& file_;
    std::wstring line_;
};

// The outline that the full list and the short list share: the folder lines, the
// separator before each image, the "[+]" heading of each directory and the blank
// lines that end directories and folders.
class CatalogueOutline : public CatalogueFile {
public:
    void FolderBegins(const FolderRef& folder) override;
    void FolderEnds(const FolderRef& folder) override;
    void DirectoryBegins(const DirectoryRef& directory) override;
    void DirectoryEnds(const DirectoryRef& directory) override;

protected:
    explicit CatalogueOutline(OutputFile& file) : CatalogueFile(file) {}
    void WriteSeparator();

private:
    // Encoded once for the whole run.
    std::string separator_;
    // The image name that heads its directories, encoded once per image.
    std::wstring headingImageName_;
    std::string headingImageBytes_;
};

}  // namespace volcat
