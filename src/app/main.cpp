// volcat: catalogues folders of BK-0010/0011 disk images into a full list (or a
// CSV table) and a short list of names.

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "app/CommandLine.h"
#include "app/FolderScanner.h"
#include "lists/CatalogueWriters.h"
#include "output/OutputFile.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitOutputFailed = 2;

int Run(int argc, char** argv) {
    using namespace volcat;
    const Settings settings = ParseCommandLine(argc, argv);
    if (settings.showUsage) {
        std::fputs(UsageText(), stdout);
        return kExitUsage;
    }
    if (settings.showVersion) {
        std::printf("VOLCAT 1.0\nbuild %s\n", VOLCAT_BUILD_VERSION);
        return kExitOk;
    }

    OutputFile listFile;
    OutputFile textFile;
    const bool listOpened = listFile.Open(settings.listFileName, settings.outputEncoding);
    const bool textOpened = textFile.Open(settings.textFileName, settings.outputEncoding);
    if (!listOpened || !textOpened) {
        std::printf("Ошибка создания файла %s\n",
                    (listOpened ? settings.textFileName : settings.listFileName).c_str());
        return kExitOutputFailed;
    }
    CatalogueWriters writers(settings.csvMode, listFile, textFile);
    FolderScanner scanner(settings, listFile, textFile, writers);
    scanner.ScanFolder(settings.startFolder);
    // The progress line ends with a carriage return; a newline closes it.
    if (::isatty(STDOUT_FILENO) == 1) std::fputs("\n", stdout);

    const bool listClosed = listFile.Close();
    const bool textClosed = textFile.Close();
    if (!listClosed || !textClosed) {
        std::fprintf(stderr, "volcat: writing %s failed\n",
                     (listClosed ? settings.textFileName : settings.listFileName).c_str());
        return kExitOutputFailed;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "volcat: %s\n", error.what());
        return kExitOutputFailed;
    }
}
