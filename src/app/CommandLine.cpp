#include "app/CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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
constexpr int kUsageOption = 0x107;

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
    {"usage", no_argument, nullptr, kUsageOption},
    {nullptr, 0, nullptr, 0},
};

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
    int option = 0;
    while ((option = getopt_long(argc, argv, "hrcl:t:", kLongOptions, nullptr)) != -1) {
        switch (option) {
        case 'h': settings.showUsage = true; return settings;
        case 'r': settings.recursiveScan = true; break;
        case 'c':
            settings.csvMode = true;
            settings.listFileName = "Files.csv";
            listNamed = false;
            break;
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
        default: break;
        }
    }
    // --json wins over -c, and so over the name -c gives; a name from a later -l stays.
    if (settings.jsonLines && !listNamed) settings.listFileName = "Files.jsonl";
    settings.startFolder = FixUpFolderOperand(optind < argc ? std::string(argv[optind]) : CurrentFolder());
    return settings;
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
           "  (.tar.gz, .tgz, .tar.bz2, .tar.xz, .tar.zst) как папки с их содержимым.\n"
           "Путь может быть и файлом образа (с --archives и архивом):\n"
           "  тогда описывается только он.\n"
           "Имя_файла - (минус) - вывести этот список в стандартный вывод;\n"
           "  так можно только с одним из двух списков.\n"
           "--usage - вместо списков вывести в стандартный вывод по строке\n"
           "  на каждый диск: формат, размер, файлы, занято и свободно блоков,\n"
           "  места в каталоге и найденные неполадки (с --json - JSON);\n"
           "  код выхода 3, если неполадки есть.\n";
}

}  // namespace volcat
