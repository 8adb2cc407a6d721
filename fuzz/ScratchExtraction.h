#pragma once
// Extraction of one input's files into the scratch folder, as --extract does it:
// the real Extractor behind the walk's events. What it wrote is removed when the
// input is done.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzScratch.h"
#include "extract/ExtractedTreeWriter.h"
#include "extract/Extractor.h"
#include "extract/FileContentWriter.h"
#include "listing/ImageNavigator.h"
#include "lists/JsonLinesWriter.h"
#include "lists/UsageWriter.h"
#include "output/OutputFile.h"

namespace volcat::fuzz {

class ScratchExtraction {
public:
    // Extracts into the scratch folder's subfolder of that name, which must not exist yet.
    ScratchExtraction(const std::string& folderName, bool binHeaders)
        : folder_(FuzzScratch::Get().Path(folderName)) {
        std::string reason;
        extractor_ = Extractor::Open(folder_, binHeaders, reason);
        if (!extractor_) {
            std::fprintf(stderr, "cannot extract into %s: %s\n", folder_.c_str(), reason.c_str());
            std::abort();
        }
        // With the headers, texts are given back in UTF-8 as well (--bin --koi).
        if (binHeaders) extractor_->WriteTextsAsUtf8();
        // The image lies in the scratch folder itself, the scan's start folder.
        writer_ = std::make_unique<ExtractedTreeWriter>(*extractor_, FuzzScratch::Get().Folder());
    }

    ~ScratchExtraction() {
        writer_.reset();
        extractor_.reset();
        std::filesystem::remove_all(folder_);
    }

    ScratchExtraction(const ScratchExtraction&) = delete;
    ScratchExtraction& operator=(const ScratchExtraction&) = delete;

    WalkEvents& Events() { return *writer_; }

private:
    std::string folder_;
    std::unique_ptr<Extractor> extractor_;
    std::unique_ptr<ExtractedTreeWriter> writer_;
};

// Every file of the walk written as --show writes the one it finds: as text, in
// the character set of its disk.
class ShowEveryFile : public WalkEvents {
public:
    explicit ShowEveryFile(FileContentWriter& writer) : writer_(writer) {}
    void ImageBegins(const ImageRef&, const Detection& detection) override {
        writer_.BeginImage(static_cast<std::uint64_t>(std::max<std::int64_t>(detection.imageLength, 0)));
    }
    void FileFound(const FileRef& file) override { writer_.Write(file); }

private:
    FileContentWriter& writer_;
};

// Reports the image as the folder scan does, to the lists' writers, to JSON Lines
// with content hashes, to the usage records (the checks of every disk walked), to
// an extraction into the scratch folder and to the text view of every file, and
// walks its catalogue.
inline void ListAndExtract(WalkEvents& lists, const ImageRef& image, const Detection& detection, bool binHeaders) {
    ScratchExtraction extraction("extract", binHeaders);
    OutputFile jsonFile;
    if (!jsonFile.Open(FuzzScratch::Get().Path("Files.jsonl"))) std::abort();
    JsonLinesWriter json(jsonFile, true);
    OutputFile textFile;
    if (!textFile.Open(FuzzScratch::Get().Path("shown.txt"), OutputEncoding::Utf8Lf)) std::abort();
    FileContentWriter textWriter(textFile, FileForm::kText);
    ShowEveryFile shown(textWriter);
    OutputFile usageFile;
    if (!usageFile.Open(FuzzScratch::Get().Path("usage.txt"), OutputEncoding::Utf8Lf)) std::abort();
    // The records in text once and in JSON once over the two modes of a target.
    UsageWriter usage(usageFile, binHeaders);
    WalkEventsFanOut consumers;
    consumers.Add(lists);
    consumers.Add(json);
    consumers.Add(usage);
    consumers.Add(extraction.Events());
    consumers.Add(shown);
    ImageNavigator navigator(consumers);
    // The run's item budget lets a crafted image list millions of lines; the same
    // ending is reached sooner with a smaller one.
    navigator.SetItemBudget(std::int64_t{1} << 19);
    consumers.ImageBegins(image, detection);
    navigator.ListImage(image, detection);
    consumers.ImageEnds(image);
    if (!jsonFile.Close() || !textFile.Close() || !usageFile.Close()) std::abort();
}

}  // namespace volcat::fuzz
