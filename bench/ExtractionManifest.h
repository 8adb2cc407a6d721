#pragma once
// What `volcat -r --extract DIR` makes of a corpus, in the order it makes it,
// written down by the corpus generator from what it laid out, so that the floor
// program can make the same folders and files and copy the same bytes without
// reading a catalogue. One line per step, fields split by tabs:
//
//   I  PATH                         an image file, PATH below the corpus folder
//   D  DEPTH  NAME  TIME            makes folder NAME in the open folder of depth
//                                   DEPTH - 1 (DIR is depth 0), closing deeper ones
//   F  NAME  LENGTH  TIME  INVERTED  OFFSET
//                                   makes file NAME in the deepest open folder: LENGTH
//                                   bytes of the image from byte OFFSET on (fewer where
//                                   the image ends), every byte inverted when INVERTED is 1
//
// TIME is "-" (the host's own time), "i" (the image file's time) or seconds since
// 1970. A folder's time is set when it is closed, after everything in it is written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SparseImage.h"

namespace volcat::bench {

class ExtractionManifest {
public:
    // An image file and its disk, at a path below the corpus folder ("/"-separated).
    // Images may come in any order; the manifest puts them in the order of the scan.
    void AddImage(const std::string& pathBelowCorpus, const SparseImage& disk);

    bool Write(const std::string& path) const;

    std::uint64_t Files() const { return files_; }
    std::uint64_t Folders() const { return folders_; }
    std::uint64_t Bytes() const { return bytes_; }

private:
    // A line of an image's part, after its I line and its host folders.
    struct Step {
        char kind;  // 'D' or 'F'
        int depth;  // D: the image's own folder is 1
        std::string text;
    };
    struct Image {
        std::string path;
        std::vector<std::string> components;  // host folders, then the file's own name
        std::vector<Step> steps;
    };
    void WalkDirectory(const SparseImage& disk, std::uint64_t diskStart, bool inverted, int directory, int depth,
                       std::vector<Step>& steps);

    std::vector<Image> images_;
    std::uint64_t files_ = 0;
    std::uint64_t folders_ = 0;
    std::uint64_t bytes_ = 0;
};

}  // namespace volcat::bench
