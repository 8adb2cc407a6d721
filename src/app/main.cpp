// volcat: catalogues folders of BK-0010/0011 disk images into a full list (or a
// CSV table) and a short list of names.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/ExitCodes.h"
#include "app/FileOnStandardOutput.h"
#include "app/FolderScanner.h"
#include "app/OutputNames.h"
#include "app/WriteCommand.h"
#include "archive/ArchiveReader.h"
#include "archive/MemberStore.h"
#include "extract/ExtractedTreeWriter.h"
#include "extract/Extractor.h"
#include "lists/CatalogueWriters.h"
#include "lists/Sha256.h"
#include "lists/UsageWriter.h"
#include "output/Console.h"
#include "output/HostText.h"
#include "output/InterruptCleanup.h"
#include "output/OutputFile.h"
#ifdef VOLCAT_WRITE_FAULTS
#include "support/WriteFaults.h"
#endif

namespace {

// An operand that names an image file, or with --archives an archive, is listed alone.
void Scan(volcat::FolderScanner& scanner, const std::string& operand, bool imageOperand, bool archiveOperand) {
    if (imageOperand)
        scanner.ScanImageFile(operand);
    else if (archiveOperand)
        scanner.ScanArchiveFile(operand);
    else
        scanner.ScanFolder(operand);
}

// --usage: the walk of a listing, with one record per disk on standard output and
// no list written. Exit 3 when any disk shows a problem or the run was incomplete.
int RunUsage(const volcat::Settings& settings, bool imageOperand, bool archiveOperand) {
    using namespace volcat;
    Console& console = Console::Shared();
    if (settings.extractFiles) {
        console.Message("volcat: --usage writes no files: --extract cannot go with it");
        return kExitOutputFailed;
    }
    InterruptCleanup::Install();
    OutputFile records;
    if (!records.Open(std::string(kStandardOutputName), OutputEncoding::Utf8Lf)) {
        console.Message("volcat: standard output: " + records.Error());
        return kExitOutputFailed;
    }
    // Nothing goes into the lists: unopened, they take no line.
    OutputFile noList;
    OutputFile noText;
    UsageWriter usage(records, settings.jsonLines);
    FolderScanner scanner(settings, noList, noText, usage);
    Scan(scanner, settings.startFolder, imageOperand, archiveOperand);
    if (!records.Close()) {
        console.Message("volcat: writing standard output failed: " + records.Error());
        return kExitOutputFailed;
    }
    return scanner.RunIncomplete() || usage.ProblemFound() ? kExitIncomplete : kExitOk;
}

int Run(int argc, char** argv) {
    using namespace volcat;
    Console& console = Console::Shared();
    const Settings settings = ParseCommandLine(argc, argv);
    if (settings.showUsage) {
        std::fputs(UsageText(), stdout);
        return kExitUsage;
    }
    if (settings.showVersion) {
        std::printf("VOLCAT 1.0\nbuild %s\n", VOLCAT_BUILD_VERSION);
        return kExitOk;
    }
    if (!settings.usageError.empty()) {
        console.Message(settings.usageError);
        console.Message("Try 'volcat --help'.");
        return kExitUsageError;
    }
    if (settings.write.mode != WriteMode::kNone) {
        InterruptCleanup::Install();
        WriteHooks hooks;
#ifdef VOLCAT_WRITE_FAULTS
        // Only the test build of volcat_faulty_write has these.
        hooks = test::WriteFaultsFromEnvironment();
#endif
        return RunWriting(settings, hooks);
    }
    if (settings.fileOnOutput != Settings::FileOnOutput::kNone) {
        InterruptCleanup::Install();
        return WriteFileOfImage(settings);
    }
    // An operand that names an image file, or with --archives an archive, is listed alone.
    const bool imageOperand = IsImageFile(settings.startFolder);
    const bool archiveOperand = settings.listArchives && IsArchiveFile(settings.startFolder);
    // A start the host refuses leaves the lists of an earlier run as they are.
    if (const auto refused = RefusedStartOperand(settings.startFolder, imageOperand || archiveOperand)) {
        console.Message(*refused);
        return kExitIncomplete;
    }
    for (const std::string& note : OptionsWithoutEffect(settings)) console.Message(note);
    // libarchive and libcrypto are loaded only by the runs that use them: one
    // that cannot be had ends the run before anything is written.
    std::string reason;
    if (settings.listArchives && !ArchiveReader::LibraryLoads(reason)) {
        console.Message("volcat: --archives needs libarchive: " + reason);
        return kExitLibraryMissing;
    }
    const bool hashing = settings.contentHashes && settings.jsonLines && !settings.diskUsage;
    if (hashing && !Sha256::LibraryLoads(reason)) {
        console.Message("volcat: --hash needs libcrypto: " + reason);
        return kExitLibraryMissing;
    }
    if (settings.listArchives) KeepMemberMemoryForReuse();
    if (settings.diskUsage) return RunUsage(settings, imageOperand, archiveOperand);
    const std::string cataloguedFolder =
        imageOperand || archiveOperand ? FolderPartOf(settings.startFolder) : settings.startFolder;
    auto refusal = RefuseOutputNames(settings.listFileName, settings.textFileName);
    if (!refusal && settings.extractFiles) refusal = RefuseExtractFolder(settings.extractFolder, cataloguedFolder);
    if (refusal) {
        console.Message(*refusal);
        return kExitOutputFailed;
    }

    InterruptCleanup::Install();
    OutputFile listFile;
    OutputFile textFile;
    for (const auto& [file, name] : {std::pair{&listFile, &settings.listFileName}, {&textFile, &settings.textFileName}}) {
        if (file->Open(*name, settings.outputEncoding)) continue;
        console.Message("Ошибка создания файла " + ShownOutputName(*name) + ": " + file->Error());
        listFile.Discard();
        textFile.Discard();
        return kExitOutputFailed;
    }

    // DIR is made once both lists could be made, and is not scanned.
    std::unique_ptr<Extractor> extractor;
    if (settings.extractFiles) {
        std::string reason;
        extractor = Extractor::Open(settings.extractFolder, settings.binHeaders, reason);
        if (!extractor) {
            console.Message("volcat: cannot extract into " + ShownOnConsole(settings.extractFolder) + ": " + reason);
            listFile.Discard();
            textFile.Discard();
            return kExitOutputFailed;
        }
        if (settings.textsAsUtf8) extractor->WriteTextsAsUtf8();
    }

    // A list on standard output is not to be mixed with the progress line.
    const bool listOnStandardOutput =
        NamesStandardOutput(settings.listFileName) || NamesStandardOutput(settings.textFileName);
    console.EnableProgress(::isatty(STDOUT_FILENO) == 1 && !listOnStandardOutput);
    // The lists, and the files given back, are written from what the walk finds.
    const ListForm listForm = settings.jsonLines ? ListForm::kJsonLines
                              : settings.csvMode ? ListForm::kCsvTable
                                                 : ListForm::kFullList;
    CatalogueWriters consumers(listForm, listFile, textFile, settings.contentHashes);
    std::unique_ptr<ExtractedTreeWriter> extraction;
    if (extractor) {
        extraction = std::make_unique<ExtractedTreeWriter>(*extractor, TrimTrailingSeparators(cataloguedFolder));
        consumers.Add(*extraction);
    }
    FolderScanner scanner(settings, listFile, textFile, consumers);
    if (extractor) scanner.SkipFolder(extractor->Identity());
    Scan(scanner, settings.startFolder, imageOperand, archiveOperand);
    console.ClearProgress();

    // Both lists are finished before either replaces its old file.
    const bool listWritten = listFile.FinishWriting();
    const bool textWritten = textFile.FinishWriting();
    const bool bothInPlace = listWritten && textWritten && listFile.PutInPlace() && textFile.PutInPlace();
    if (!bothInPlace) {
        const bool listFailed = listFile.Failed();
        const OutputFile& failed = listFailed ? listFile : textFile;
        const std::string& failedName = listFailed ? settings.listFileName : settings.textFileName;
        console.Message("volcat: writing " + ShownOutputName(failedName) + " failed: " + failed.Error());
        listFile.Discard();
        textFile.Discard();
        return kExitOutputFailed;
    }
    const bool extractionIncomplete = extractor && extractor->Incomplete();
    return scanner.RunIncomplete() || extractionIncomplete ? kExitIncomplete : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit (RLIMIT_FSIZE) a write then fails with EFBIG instead
    // of ending the process: the file is reported as short and the run goes on.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        volcat::Console::Shared().Message(std::string("volcat: ") + error.what());
        return volcat::kExitOutputFailed;
    }
}
