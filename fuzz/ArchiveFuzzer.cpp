// Fuzz target: the input is an archive file as --archives finds it, named .zip,
// .tar, .tar.gz or .dsk.gz by its first byte (libarchive tells the kind by the
// bytes, so the name only makes it an archive, or a compressed image). Written to
// a regular file, a zip is read through its central directory. The whole listing runs on it as on an
// archive given as the operand: the members read in one pass, every image among
// them detected and walked, archives inside it down to their limit, the lines of
// a fault, once in list mode and once in CSV mode, with every file extracted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "ScratchExtraction.h"
#include "app/FolderScanner.h"
#include "app/Settings.h"
#include "lists/CatalogueWriters.h"
#include "output/OutputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    // By their first bytes the seeds are named: zips (0x50) .zip, 7z and gzip
    // (0x37, 0x1F) .tar.gz, the xz-compressed disk (0xFD) .dsk.gz.
    constexpr std::array<const char*, 4> kNames = {"fuzz.zip", "fuzz.dsk.gz", "fuzz.tar", "fuzz.tar.gz"};
    const fuzz::FuzzScratch& scratch = fuzz::FuzzScratch::Get();
    const std::string archivePath = scratch.WriteFile(kNames[size == 0 ? 0 : data[0] % kNames.size()], data, size);
    for (const ListForm form : {ListForm::kFullList, ListForm::kCsvTable, ListForm::kJsonLines}) {
        const bool csvMode = form == ListForm::kCsvTable;
        OutputFile listFile;
        OutputFile textFile;
        if (!listFile.Open(scratch.Path(csvMode ? "Files.csv" : "Files.lst")) || !textFile.Open(scratch.Path("Files.txt")))
            std::abort();
        Settings settings;
        settings.listArchives = true;
        settings.csvMode = csvMode;
        fuzz::ScratchExtraction extraction("extract", csvMode);
        CatalogueWriters writers(form, listFile, textFile, form == ListForm::kJsonLines);
        WalkEventsFanOut consumers;
        consumers.Add(writers);
        consumers.Add(extraction.Events());
        FolderScanner scanner(settings, listFile, textFile, consumers);
        // The run's item budget lets a crafted image list millions of lines; the
        // same ending is reached sooner with a smaller one.
        scanner.SetItemBudget(std::int64_t{1} << 19);
        scanner.ScanArchiveFile(archivePath);
    }
    return 0;
}
