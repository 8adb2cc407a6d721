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
// caller holds the image's lock, so no run that is still going owns one. Only a
// regular file of the image's owner whose name is a copy's name goes: never a
// link, a folder or another user's file that happens to be named like one.
void RemoveLeftoverCopies(int folderDescriptor, const std::string& imageName, uid_t owner);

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
    // Whether the copy, read back from its file, holds exactly bytes; false with
    // where it differs or why it could not be read.
    bool ReadsBackAs(std::span<const std::uint8_t> bytes, std::string& why) const;
    // The image's owner, extended attributes (its ACLs among them) and mode, read
    // from the image's descriptor: the copy's own attributes that the image lacks
    // are dropped. False with the reason when one cannot be carried over.
    bool TakeIdentity(int imageDescriptor, const struct stat& image, std::string& why);
    // The mode a new file gets.
    bool TakeNewFileMode(std::string& why);
    // Renames the copy over the image and syncs the folder. Once the copy is in
    // place an interrupt no longer ends the run (the change is made), and done
    // says so even when the folder's sync then fails.
    bool ReplaceImage(bool& done, std::string& why);
    // Links the copy in as the image, never over a file that exists, and syncs
    // the folder; done as for ReplaceImage.
    bool LinkAsNewImage(bool& done, std::string& why);
    // Removes the copy (unless it was put in place).
    void Remove();
    // The host's error of the last step that failed (an errno), 0 when none did.
    int LastError() const { return error_; }

    int Descriptor() const { return descriptor_; }
    // The copy's path, for reading it back through the readers.
    std::string Path() const { return folder_ + "/" + name_; }

private:
    // why from what and errno, kept as the last error; false.
    bool Fail(const char* what, std::string& why);
    bool Fail(int error, const std::string& what, std::string& why);
    // Keeps errno as the last error when a step did not succeed.
    bool Failed(bool succeeded);
    bool TakeAttributes(int imageDescriptor, std::string& why);

    std::string folder_;
    std::string imageName_;
    std::string name_;
    int folderDescriptor_ = -1;
    int descriptor_ = -1;
    int error_ = 0;
    InterruptCleanup::Registration registration_;
};

// The copy's last failure was the host's want of room or permission in the
// image's folder, which a change in place would not have met.
bool CopyNeedsRoomOrPermission(const WorkingCopy& copy);

}  // namespace volcat
