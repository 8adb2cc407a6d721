/*
 * Builds the run's two list writers and registers them with the fan-out, list file first. Each
 * event therefore reaches the chosen list writer before the short list.
 */
#include "lists/CatalogueWriters.h"

#include "lists/CsvTableWriter.h"
#include "lists/FullListWriter.h"
#include "lists/JsonLinesWriter.h"

namespace volcat {

namespace {
std::unique_ptr<WalkEvents> ListWriter(ListForm form, OutputFile& listFile, bool contentHashes) {
    switch (form) {
    case ListForm::kCsvTable: return std::make_unique<CsvTableWriter>(listFile);
    case ListForm::kJsonLines: return std::make_unique<JsonLinesWriter>(listFile, contentHashes);
    // kFullList falls through to the return below, which also serves any value outside the enum.
    case ListForm::kFullList: break;
    }
    return std::make_unique<FullListWriter>(listFile);
}
}  // namespace

CatalogueWriters::CatalogueWriters(ListForm form, OutputFile& listFile, OutputFile& textFile, bool contentHashes)
    : listWriter_(ListWriter(form, listFile, contentHashes)), shortList_(textFile) {
    // The fan-out keeps only pointers, and both writers are members, so they live exactly as long
    // as this object.
    Add(*listWriter_);
    Add(shortList_);
}

}  // namespace volcat
