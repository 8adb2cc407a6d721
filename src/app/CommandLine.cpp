#include "app/CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <vector>

#include "output/HostText.h"

namespace volcat {

namespace {

// Long-only options get codes outside the range of option letters.
constexpr int kUtf8Option = 0x100;
constexpr int kVersionOption = 0x101;
constexpr int kExtractOption = 0x102;
constexpr int kBinOption = 0x103;
constexpr int kJsonOption = 0x104;
constexpr int kHashOption = 0x105;
constexpr int kArchivesOption = 0x106;
constexpr int kShowOption = 0x107;
constexpr int kDumpOption = 0x108;
constexpr int kUsageOption = 0x109;

const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"recursive", no_argument, nullptr, 'r'},
    {"csv", no_argument, nullptr, 'c'},
    {"list", required_argument, nullptr, 'l'},
    {"text", required_argument, nullptr, 't'},
    {"utf8", no_argument, nullptr, kUtf8Option},
    {"version", no_argument, nullptr, kVersionOption},
    {"extract", required_argument, nullptr, kExtractOption},
    {"bin", no_argument, nullptr, kBinOption},
    {"json", no_argument, nullptr, kJsonOption},
    {"hash", no_argument, nullptr, kHashOption},
    {"archives", no_argument, nullptr, kArchivesOption},
    {"show", required_argument, nullptr, kShowOption},
    {"dump", required_argument, nullptr, kDumpOption},
    {"usage", no_argument, nullptr, kUsageOption},
    {nullptr, 0, nullptr, 0},
};

// The name of a long option by its code, with its dashes.
std::string LongName(int code) {
    for (const option& entry : kLongOptions)
        if (entry.name && entry.val == code) return std::string("--") + entry.name;
    return {};
}

// getopt_long's own words for what it refused, said once by the caller; argument is
// the command-line word that held it.
std::string RefusedOption(int result, const std::string& argument) {
    const bool longForm = argument.starts_with("--");
    if (result == ':')
        return longForm ? "option '" + LongName(optopt) + "' requires an argument"
                        : "option requires an argument -- '" + std::string(1, static_cast<char>(optopt)) + "'";
    if (!longForm) return "invalid option -- '" + std::string(1, static_cast<char>(optopt)) + "'";
    if (optopt != 0) return "option '" + LongName(optopt) + "' doesn't allow an argument";
    const std::string typed = argument.substr(2, argument.find('=') - 2);
    const auto matches = std::count_if(std::begin(kLongOptions), std::end(kLongOptions), [&](const option& entry) {
        return entry.name && std::string_view(entry.name).starts_with(typed);
    });
    return matches > 1 ? "option '" + argument + "' is ambiguous" : "unrecognized option '" + argument + "'";
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

Settings ParseCommandLine(int argc, char** argv) {
    Settings settings;
    bool listNamed = false;
    optind = 0;  // full re-initialisation of glibc's parser
    opterr = 0;  // a refused option is said once, by the program, before it ends
    int option = 0;
    // The leading ":" tells a missing argument (':') from an unknown option ('?').
    while ((option = getopt_long(argc, argv, ":hrcl:t:", kLongOptions, nullptr)) != -1) {
        switch (option) {
        case 'h': settings.showUsage = true; return settings;
        case 'r': settings.recursiveScan = true; break;
        case 'c': settings.csvMode = true; break;
        case 'l':
            settings.listFileName = optarg;
            listNamed = true;
            break;
        case 't': settings.textFileName = optarg; break;
        case kUtf8Option: settings.outputEncoding = OutputEncoding::Utf8Lf; break;
        case kVersionOption: settings.showVersion = true; return settings;
        case kExtractOption:
            settings.extractFiles = true;
            settings.extractFolder = optarg;
            break;
        case kBinOption: settings.binHeaders = true; break;
        case kJsonOption: settings.jsonLines = true; break;
        case kHashOption: settings.contentHashes = true; break;
        case kArchivesOption: settings.listArchives = true; break;
        case kUsageOption: settings.diskUsage = true; break;
        case kShowOption:
        case kDumpOption:
            settings.fileOnOutput =
                option == kShowOption ? Settings::FileOnOutput::kText : Settings::FileOnOutput::kBytes;
            settings.pathInImage = optarg;
            break;
        default:
            // The option letter alone may be a control character or a byte that is not UTF-8.
            settings.usageError = "volcat: " + ShownOnConsole(RefusedOption(option, argv[optind - 1]));
            return settings;
        }
    }
    // A name given with -l wins in any order; else --json's name wins over -c's.
    if (!listNamed) settings.listFileName = settings.jsonLines ? "Files.jsonl" : settings.csvMode ? "Files.csv" : "Files.lst";
    if (argc - optind > 1) {
        settings.usageError = "volcat: " + ShownOnConsole("extra operand '" + std::string(argv[optind + 1]) + "'");
        return settings;
    }
    settings.startFolder = FixUpFolderOperand(optind < argc ? std::string(argv[optind]) : CurrentFolder());
    return settings;
}

std::vector<std::string> OptionsWithoutEffect(const Settings& settings) {
    std::vector<std::string> notes;
    if (settings.contentHashes && !settings.jsonLines) notes.push_back("volcat: --hash has no effect without --json");
    if (settings.binHeaders && !settings.extractFiles) notes.push_back("volcat: --bin has no effect without --extract");
    return notes;
}

std::string FixUpFolderOperand(std::string operand) {
    if (operand.size() >= 2 && operand.ends_with("\" ")) operand.resize(operand.size() - 2);
    while (!operand.empty() && operand.back() == '"') operand.pop_back();
    const auto firstKept = operand.find_first_not_of('"');
    operand.erase(0, firstKept == std::string::npos ? operand.size() : firstKept);
    return operand;
}

const char* UsageText() {
    return "VOLCAT v1.0 Создание списка содержимого образов дискет БК.\n"
           "Использование:\n"
           "VOLCAT -h | --help\n"
           "  Вывод этой справки.\n"
           "VOLCAT [-r][-lИмя_файла][-tИмя_файла][Путь]\n"
           "  Все параметры являются необязательными.\n"
           "-r (--recursive) - искать образы так же и во вложенных подкаталогах,\n"
           "  по умолчанию поиск только в заданном каталоге.\n"
           "-c (--csv) - на выходе создавать таблицу,\n"
           "  по умолчанию создается список.\n"
           "-lИмя_файла (--list Имя_файла) - задать имя файла полного списка,\n"
           "  по умолчанию Files.lst или Files.csv в режиме csv\n"
           "-tИмя_файла (--text Имя_файла) - задать имя файла краткого списка,\n"
           "  по умолчанию Files.txt\n"
           "Путь - путь к директории в которой находятся образы.\n"
           "Если путь не указан, то берётся текущая директория.\n"
           "Файлы полного списка и краткого списка создаются всегда в\n"
           "текущей директории.\n"
           // Options the usage text above does not know.
           "--utf8 - создавать оба файла в кодировке UTF-8 с концом строки LF,\n"
           "  по умолчанию кодовая страница 1251 с концом строки CR LF.\n"
           "--version - вывести версию программы.\n"
           "--extract Каталог - записать файлы из образов в Каталог:\n"
           "  Каталог/папка образа/имя образа/путь в образе/имя файла.\n"
           "--bin - вместе с --extract: записывать перед каждым файлом\n"
           "  заголовок БК (адрес загрузки и длина).\n"
           "--json - вместо полного списка или таблицы создавать JSON Lines\n"
           "  (UTF-8, LF, объект на строку), по умолчанию Files.jsonl.\n"
           "--hash - вместе с --json: добавлять к каждому файлу SHA-256\n"
           "  его данных, как их записывает --extract без --bin.\n"
           "--archives - описывать и образы внутри архивов .zip, .7z, .rar, .tar\n"
           "  (.tar.gz, .tgz, .tar.bz2, .tar.xz, .tar.zst) как папки с их содержимым,\n"
           "  и сжатые образы (.dsk.gz, .bz2, .xz, .zst) как папки с одним образом.\n"
           "Путь может быть и файлом образа (с --archives и архивом):\n"
           "  тогда описывается только он.\n"
           "Имя_файла - (минус) - вывести этот список в стандартный вывод;\n"
           "  так можно только с одним из двух списков.\n"
           "--show /ПУТЬ/ИМЯ Образ - вывести файл образа как текст в UTF-8\n"
           "  (путь как в списке: /F:/FOCAL/E.DOC), списки не создаются.\n"
           "--dump /ПУТЬ/ИМЯ Образ - вывести байты файла образа, как их\n"
           "  записывает --extract (с --bin и с заголовком БК).\n"
           "--usage - вместо списков вывести в стандартный вывод по строке\n"
           "  на каждый диск: формат, размер, файлы, занято и свободно блоков,\n"
           "  места в каталоге и найденные неполадки (с --json - JSON);\n"
           "  код выхода 3, если неполадки есть.\n";
}

}  // namespace volcat
