#pragma once
// The walk's consumer that gives the files back: every "[+]" line becomes a
// folder and every file line a file, through an Extractor.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "extract/Extractor.h"
#include "listing/WalkEvents.h"

namespace volcat {

class ExtractedTreeWriter : public WalkEvents {
public:
    // startFolder is the folder the scan started from, trimmed as the scan trims
    // it: an image's folder below it is the image's place under DIR.
    ExtractedTreeWriter(Extractor& extractor, std::string startFolder)
        : extractor_(extractor), startFolder_(std::move(startFolder)) {}

    void ImageBegins(const ImageRef& image, const Detection& detection) override;
    void ImageEnds(const ImageRef& image) override;
    void DirectoryBegins(const DirectoryRef& directory) override;
    void FileFound(const FileRef& file) override;

private:
    Extractor& extractor_;
    std::string startFolder_;
};

// The folder of an image's host path below the start folder; "" for the start folder itself.
std::string FolderBelowStart(std::string_view startFolder, std::string_view imagePath);

// The BK binary header that --bin puts in front of a file: its load address and
// length words; nothing for a file of a format that keeps no load address.
std::optional<std::array<std::uint8_t, 4>> BinHeaderOf(const FileRef& file);

}  // namespace volcat
