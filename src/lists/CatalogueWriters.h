#pragma once
// The writers of a run's two catalogue files, in the order their lines go out:
// the full list, or with -c the table, or with --json the JSON Lines, in the list
// file; the short list in the text file.

#include <memory>

#include "listing/WalkEvents.h"
#include "lists/ShortListWriter.h"
#include "output/OutputFile.h"

namespace volcat {

// What the list file holds.
enum class ListForm { kFullList, kCsvTable, kJsonLines };

class CatalogueWriters : public WalkEventsFanOut {
public:
    // contentHashes: the JSON Lines carry the SHA-256 of every file's data.
    CatalogueWriters(ListForm form, OutputFile& listFile, OutputFile& textFile, bool contentHashes = false);

private:
    std::unique_ptr<WalkEvents> listWriter_;
    ShortListWriter shortList_;
};

}  // namespace volcat
