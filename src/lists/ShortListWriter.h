#pragma once
// The short list (Files.txt), written in every mode: the outline of the full list
// with the image's name for its report and a file's name alone for its line.

#include "lists/CatalogueFile.h"

namespace volcat {

class ShortListWriter : public CatalogueOutline {
public:
    explicit ShortListWriter(OutputFile& file) : CatalogueOutline(file) {}

    void ImageBegins(const ImageRef& image, const Detection& detection) override;
    void FileFound(const FileRef& file) override;
};

}  // namespace volcat
