#pragma once
// What the files of one image give back is bounded by what a sound disk of its
// size could hold: a crafted catalogue can list one large file under thousands of
// walks. Extraction and content hashes read a file's data through the same budget,
// so that a hash is the hash of the bytes extraction writes.

#include <cstdint>
#include <functional>

#include "image/CFlpImage.h"
#include "image/FileData.h"

namespace volcat {

// Delivers a file's data to a sink, at most byteLimit bytes (the reading of a
// file out of its disk, or any other source of bytes).
using FileDataSource = std::function<FileDataResult(std::uint64_t byteLimit, const FileDataSink& sink)>;

// The data of a file read out of its disk; both must outlive the source.
inline FileDataSource DataOfFile(CFlpImage& reader, const CatalogItem& file) {
    return [&reader, &file](std::uint64_t byteLimit, const FileDataSink& sink) {
        return reader.ReadFileData(file, byteLimit, sink);
    };
}

class ImageDataBudget {
public:
    // A new image of that many bytes.
    void BeginImage(std::uint64_t imageBytes);
    // Nothing is left for a file of that length: it gets no data at all.
    bool SpentFor(std::uint32_t length) const { return spent_ && length > 0; }
    // Hands at most what is left of the file's data to sink and counts it; the
    // result ends in kLimitReached when the budget ran out within the file.
    FileDataResult Read(std::uint32_t length, const FileDataSource& source, const FileDataSink& sink);

private:
    std::uint64_t left_ = 0;
    bool spent_ = false;
};

}  // namespace volcat
