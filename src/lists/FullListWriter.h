#pragma once
// The full list (Files.lst): each folder, each image with its size and format, the
// catalogue of each image with a line per file and the logical disks it holds.

#include "lists/CatalogueFile.h"

namespace volcat {

class FullListWriter : public CatalogueOutline {
public:
    explicit FullListWriter(OutputFile& file) : CatalogueOutline(file) {}

    void ImageBegins(const ImageRef& image, const Detection& detection) override;
    void FileFound(const FileRef& file) override;
    void LogicalDiskFound(const LogicalDiskRef& disk) override;
};

}  // namespace volcat
