// Fuzz target: the input is an image file as the folder scan finds it. Detection
// (the nine disk signatures and the AltPro test) and the whole catalogue walk run on
// it, once in list mode and once in CSV mode, with both output files written.

#include <cstddef>
#include <cstdint>

#include "FuzzScratch.h"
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
        CatalogueWriters writers(csvMode, listFile, textFile);
        ImageNavigator navigator(writers);
        // The run's item budget lets a crafted image list millions of lines; the same
        // ending is reached sooner with a smaller one.
        navigator.SetItemBudget(std::int64_t{1} << 19);
        navigator.ListImage({imagePath, L"/archive/", L"fuzz.img"}, detection);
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
