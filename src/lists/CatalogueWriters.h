#pragma once
// The writers of a run's two catalogue files, in the order their lines go out:
// the full list or, with -c, the table in the list file; the short list in the
// text file.

#include <memory>

#include "listing/WalkEvents.h"
#include "lists/ShortListWriter.h"
#include "output/OutputFile.h"

namespace volcat {

class CatalogueWriters : public WalkEventsFanOut {
public:
    CatalogueWriters(bool csvMode, OutputFile& listFile, OutputFile& textFile);

private:
    std::unique_ptr<WalkEvents> listWriter_;
    ShortListWriter shortList_;
};

}  // namespace volcat
