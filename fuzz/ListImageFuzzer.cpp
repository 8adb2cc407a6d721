// Fuzz target: the input is an image file as the folder scan finds it. Detection
// (the nine disk signatures and the AltPro test) and the whole catalogue walk run on
// it, once in list mode and once in CSV mode, with both output files and the JSON
// Lines with content hashes written, every file extracted into a scratch folder
// (with the BK binary headers in CSV mode) and every file written as --show
// writes it.

#include <cstddef>
#include <cstdint>

#include "FuzzScratch.h"
#include "ScratchExtraction.h"
#include "output/OutputFile.h"
#include "listing/FormatDetector.h"
#include "listing/ImageNavigator.h"
#include "lists/CatalogueWriters.h"

namespace volcat::fuzz {
namespace {

void ListInBothModes(const std::string& imagePath, const Detection& detection) {
    const FuzzScratch& scratch = FuzzScratch::Get();
    for (const bool csvMode : {false, true}) {
        OutputFile listFile;
        OutputFile textFile;
        if (!listFile.Open(scratch.Path(csvMode ? "Files.csv" : "Files.lst")) ||
            !textFile.Open(scratch.Path("Files.txt")))
            std::abort();
        CatalogueWriters writers(csvMode ? ListForm::kCsvTable : ListForm::kFullList, listFile, textFile);
        ListAndExtract(writers, {imagePath, L"/archive/", L"fuzz.img"}, detection, csvMode);
    }
}

}  // namespace
}  // namespace volcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat;
    const std::string imagePath = fuzz::FuzzScratch::Get().WriteFile("fuzz.img", data, size);
    const Detection detection = DetectImageFile(imagePath);
    // A read error gets its one line from the folder scan and no walk.
    if (detection.osType != OS_READ_ERROR) fuzz::ListInBothModes(imagePath, detection);
    return 0;
}
