#include "lists/CatalogueWriters.h"

#include "lists/CsvTableWriter.h"
#include "lists/FullListWriter.h"

namespace volcat {

CatalogueWriters::CatalogueWriters(bool csvMode, OutputFile& listFile, OutputFile& textFile)
    : listWriter_(csvMode ? std::unique_ptr<WalkEvents>(std::make_unique<CsvTableWriter>(listFile))
                          : std::make_unique<FullListWriter>(listFile)),
      shortList_(textFile) {
    Add(*listWriter_);
    Add(shortList_);
}

}  // namespace volcat
