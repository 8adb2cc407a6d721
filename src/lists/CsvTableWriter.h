#pragma once
// The table (Files.csv, with -c): its header line, then a row per file that
// carries where the file lies, and the lines of what could not be read.

#include <string>

#include "lists/CatalogueFile.h"

namespace volcat {

class CsvTableWriter : public CatalogueFile {
public:
    // Writes the header line: the table's first line, before any event.
    explicit CsvTableWriter(OutputFile& file);

    void ImageBegins(const ImageRef& image, const Detection& detection) override;
    void DirectoryBegins(const DirectoryRef& directory) override;
    void FileFound(const FileRef& file) override;
    void LogicalDiskFound(const LogicalDiskRef& disk) override;

private:
    // The columns up to Path in Img are the same for all rows of one directory:
    // encoded once per directory.
    std::string rowStart_;
    // The five before Path in Img are the same for all directories of one disk:
    // encoded once per disk, and known by what they were made of.
    std::string diskColumns_;
    std::wstring diskFolder_;
    std::wstring diskImageName_;
    std::wstring diskOsName_;
    bool diskBootFlag_ = false;
    bool diskInLogicalDisk_ = false;
};

}  // namespace volcat
