#pragma once
// The copy of an image that a change is written into: made beside the image,
// under a name that says whose copy it is, so that a copy left by a killed run is
// known and removed by the next run on that image; put in the image's place only
// once it is complete and verified.

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/InterruptCleanup.h"

namespace volcat {

// ".NAME.volcat-" for an image named NAME: the start of its copies' names. A name
// too long to take it keeps its start and a hash of the whole name instead.
std::string CopyNamePrefix(const std::string& imageName);

// Removes the copies of imageName in the folder that a run before left; the
// caller holds the image's lock, so no run that is still going owns one.
void RemoveLeftoverCopies(int folderDescriptor, const std::string& imageName);

class WorkingCopy {
public:
    // The folder stays open for as long as the copy lives.
    WorkingCopy() = default;
    ~WorkingCopy();
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    // Makes a new empty copy (mode 0600) for imageName in the folder; false with
    // the host's reason.
    bool Create(const std::string& folder, const std::string& imageName, std::string& why);
    // The whole of source into the copy: reflinked where the file system can.
    bool CopyFrom(int sourceDescriptor, std::string& why);
    // The bytes of changed that differ from original, and any growth.
    bool WriteChanges(std::span<const std::uint8_t> original, std::span<const std::uint8_t> changed, std::string& why);
    bool WriteAll(std::span<const std::uint8_t> bytes, std::string& why);
    bool Sync(std::string& why);
    // The image's mode and owner, or with forNewFile the mode a new file gets.
    bool TakeModeAndOwner(const struct stat& image, std::string& why);
    bool TakeNewFileMode(std::string& why);
    // Renames the copy over the image and syncs the folder.
    bool ReplaceImage(std::string& why);
    // Links the copy in as the image, never over a file that exists, and syncs
    // the folder.
    bool LinkAsNewImage(std::string& why);
    // Removes the copy (unless it was put in place).
    void Remove();

    int Descriptor() const { return descriptor_; }
    // The copy's path, for reading it back through the readers.
    std::string Path() const { return folder_ + "/" + name_; }

private:
    std::string folder_;
    std::string imageName_;
    std::string name_;
    int folderDescriptor_ = -1;
    int descriptor_ = -1;
    InterruptCleanup::Registration registration_;
};

}  // namespace volcat
