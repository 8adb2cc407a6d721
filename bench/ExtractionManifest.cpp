#include "ExtractionManifest.h"

#include <algorithm>
#include <ctime>
#include <fstream>

#include "extract/ExtractNames.h"

namespace volcat::bench {

namespace {

// The scan's order: a folder's images by name in byte order, then its subfolders
// likewise, each whole before the next.
bool ScannedBefore(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t i = 0;
    while (i + 1 < a.size() && i + 1 < b.size() && a[i] == b[i]) ++i;
    const bool aIsFile = i + 1 == a.size();
    const bool bIsFile = i + 1 == b.size();
    if (aIsFile != bIsFile) return aIsFile;
    return a[i] < b[i];
}

// Lists show an image's name with its extension in lower case.
std::string ShownImageName(std::string name) {
    const std::size_t dot = name.rfind('.');
    for (std::size_t i = dot == std::string::npos ? name.size() : dot; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
    return name;
}

std::string DayTime(const std::optional<ContentEntry::Day>& day) {
    if (!day) return "i";
    std::tm time{};
    time.tm_year = day->year - 1900;
    time.tm_mon = day->month - 1;
    time.tm_mday = day->day;
    return std::to_string(::timegm(&time));
}

}  // namespace

void ExtractionManifest::AddImage(const std::string& pathBelowCorpus, const SparseImage& disk) {
    Image image{pathBelowCorpus, SplitPathNames(pathBelowCorpus), {}};
    if (image.components.empty()) return;
    // A host name holds no "/" or control character: its safe name is itself.
    image.steps.push_back({'D', 1, ShownImageName(image.components.back())});
    ++folders_;
    WalkDirectory(disk, 0, false, 0, 1, image.steps);
    images_.push_back(std::move(image));
}

// As the walk goes: a directory's files first, then its directories and logical
// disks in catalogue order, each walked whole before the next.
void ExtractionManifest::WalkDirectory(const SparseImage& disk, std::uint64_t diskStart, bool inverted, int directory,
                                       int depth, std::vector<Step>& steps) {
    NameClaims claims;
    for (const ContentEntry& entry : disk.contents) {
        if (entry.holder != directory || entry.kind != ContentEntry::Kind::File) continue;
        steps.push_back({'F', 0,
                         claims.Claim(SafeHostName(entry.name)) + "\t" + std::to_string(entry.length) + "\t" +
                             DayTime(entry.day) + "\t" + (inverted ? "1" : "0") + "\t" +
                             std::to_string(diskStart + entry.diskByte)});
        ++files_;
        bytes_ += entry.length;
    }
    for (const ContentEntry& entry : disk.contents) {
        if (entry.holder != directory || entry.kind == ContentEntry::Kind::File) continue;
        steps.push_back({'D', depth + 1, claims.Claim(SafeHostName(entry.name))});
        ++folders_;
        if (entry.kind == ContentEntry::Kind::Directory)
            WalkDirectory(disk, diskStart, inverted, entry.number, depth + 1, steps);
        else
            WalkDirectory(*entry.disk, diskStart + entry.diskByte, inverted || entry.inverted, 0, depth + 1, steps);
    }
}

bool ExtractionManifest::Write(const std::string& path) const {
    std::vector<const Image*> ordered;
    for (const Image& image : images_) ordered.push_back(&image);
    std::sort(ordered.begin(), ordered.end(),
              [](const Image* a, const Image* b) { return ScannedBefore(a->components, b->components); });
    std::ofstream out(path, std::ios::binary);
    // The scanned folders between DIR and an image's own folder are made when the
    // first image in them is extracted, and keep the host's time.
    std::vector<std::string> open;
    for (const Image* image : ordered) {
        const std::vector<std::string> folders(image->components.begin(), image->components.end() - 1);
        std::size_t common = 0;
        while (common < open.size() && common < folders.size() && open[common] == folders[common]) ++common;
        open = folders;
        out << "I\t" << image->path << "\n";
        for (std::size_t level = common; level < folders.size(); ++level)
            out << "D\t" << level + 1 << "\t" << folders[level] << "\t-\n";
        for (const Step& step : image->steps) {
            if (step.kind == 'D') out << "D\t" << folders.size() + step.depth << "\t" << step.text << "\ti\n";
            if (step.kind == 'F') out << "F\t" << step.text << "\n";
        }
    }
    return static_cast<bool>(out.flush());
}

}  // namespace volcat::bench
