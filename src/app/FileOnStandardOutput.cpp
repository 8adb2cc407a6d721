/*
 * Writes one file of the single image operand to standard output, as text or as bytes. The operand
 * is checked first as a readable regular file that is not an archive. The image is then walked
 * twice by FolderScanner. The first walk uses a FileAtPath with no writer and unopened outputs, so
 * a path that is ambiguous, missing or a directory is refused before anything is written. The
 * second walk attaches a FileContentWriter to standard output, and what it records decides the
 * exit code and the warnings.
 */
#include "app/FileOnStandardOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/ExitCodes.h"
#include "app/FolderScanner.h"
#include "extract/FileAtPath.h"
#include "extract/FileContentWriter.h"
#include "output/Console.h"
#include "output/HostText.h"
#include "output/OutputFile.h"
#include "write/DiskEditor.h"

namespace volcat {

namespace {

// The operand must be an image file that can be read; the reason when it is not,
// and the exit code that goes with it.
std::string RefuseImageOperand(const std::string& image, int& exitCode) {
    const std::string shown = ShownOnConsole(image);
    // Exit code 2 is the default; only a failed open or fstat turns it into 3, so an archive or a
    // non-regular file gives 2 and an unreadable path gives 3.
    exitCode = kExitOutputFailed;
    // Which image of an archive is meant, the path alone cannot say.
    if (IsArchiveFile(image)) return shown + ": an archive; extract the image from it first";
    struct stat status {};
    // O_NONBLOCK keeps a FIFO given as the operand from blocking the open.
    const int descriptor = ::open(image.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const bool opened = descriptor >= 0 && ::fstat(descriptor, &status) == 0;
    // errno is saved before close can overwrite it.
    const int openError = errno;
    if (descriptor >= 0) ::close(descriptor);
    if (!opened) {
        exitCode = kExitIncomplete;
        return shown + ": " + std::strerror(openError);
    }
    if (!S_ISREG(status.st_mode)) return shown + ": not an image file";
    return {};
}

}  // namespace

int WriteFileOfImage(const Settings& settings) {
    Console& console = Console::Shared();
    const std::string& image = settings.startFolder;
    int refusedWith = 0;
    if (const std::string refusal = RefuseImageOperand(image, refusedWith); !refusal.empty()) {
        console.Message("volcat: " + refusal);
        return refusedWith;
    }

    // The path is looked for first, so that nothing is written for a path that
    // names no one file.
    const std::wstring path = DecodeHostPathAsGiven(settings.pathInImage);
    // No writer is attached, so this walk only records what the path matches.
    FileAtPath locator(path, nullptr);
    {
        // The scope ends the first scanner before the writing walk builds its own.
        OutputFile noOutput;
        FolderScanner scanner(settings, noOutput, noOutput, locator);
        scanner.ScanImageFile(image);
    }
    // Once found, the file is named as the lists name it.
    const std::string shownPath =
        ShownName(locator.MatchedPaths().size() == 1 ? locator.MatchedPaths().front() : locator.Path());
    const std::string inImage = " in " + ShownOnConsole(image);
    // The checks run in a fixed order: an unreadable image first, then an ambiguous path, then a
    // path that matched nothing.
    if (locator.ImageUnreadable()) {
        console.Message("volcat: " + ShownOnConsole(image) + ": the image cannot be read");
        return kExitIncomplete;
    }
    if (locator.MatchedPaths().size() > 1) {
        std::string names;
        for (const std::wstring& matched : locator.MatchedPaths()) names += (names.empty() ? "" : ", ") + ShownName(matched);
        console.Message("volcat: " + shownPath + inImage + ": ambiguous, it names " + names + " in any letter case");
        return kExitOutputFailed;
    }
    if (locator.FilesFound() == 0) {
        const char* why = locator.NamesLogicalDisk() ? ": a logical disk, not a file"
                          : locator.NamesDirectory() ? ": a directory, not a file"
                          : locator.FormatUnknown() ? ": no such file (no BK disk format is recognised)"
                                                    : ": no such file";
        console.Message("volcat: " + shownPath + inImage + why);
        return kExitOutputFailed;
    }

    OutputFile output;
    // Standard output is opened only after the path is found, so a refusal leaves it untouched.
    if (!output.Open(std::string(kStandardOutputName), OutputEncoding::Utf8Lf)) {
        console.Message("volcat: standard output: " + output.Error());
        return kExitOutputFailed;
    }
    const bool asText = settings.fileOnOutput == Settings::FileOnOutput::kText;
    // binHeaders matters only for bytes; text output ignores it.
    FileContentWriter writer(output, asText                  ? FileForm::kText
                                     : settings.binHeaders ? FileForm::kBytesWithBinHeader
                                                           : FileForm::kBytes);
    FileAtPath finder(path, &writer);
    OutputFile noList;
    FolderScanner scanner(settings, output, noList, finder);
    scanner.ScanImageFile(image);
    if (!output.Close()) {
        console.Message("volcat: writing standard output failed: " + output.Error());
        return kExitOutputFailed;
    }
    // The image changed between the two walks.
    if (!finder.Written()) {
        console.Message("volcat: " + shownPath + inImage + ": no longer found");
        return kExitIncomplete;
    }
    // Several files with the same path get only a warning: the first one is written and the run
    // still exits 0.
    if (finder.FilesFound() > 1)
        console.Message("volcat: " + shownPath + inImage + ": " + std::to_string(finder.FilesFound()) +
                        " files have this path; the first one was written");
    const FileDataResult written = *finder.Written();
    // A partial file keeps what was written. For example, 512 of 2048 bytes followed by the short
    // reason, with exit code 3.
    if (!written.Complete()) {
        console.Message("volcat: " + shownPath + inImage + ": " + std::to_string(written.bytes) + " of " +
                        std::to_string(finder.WrittenLength()) + " bytes: " + std::string(ShortReasonText(written.end)));
        return kExitIncomplete;
    }
    if (asText && writer.MostlyNotText())
        console.Message("volcat: " + shownPath + inImage + ": mostly not text; --dump writes its bytes as they are");
    return kExitOk;
}

}  // namespace volcat
