#pragma once
// One change to one image, made so that the image is either unchanged or
// completely and verifiably changed: refused before anything is written when
// anything is wrong; locked; planned in memory; written into a copy beside the
// image, synced, read back and compared byte for byte with the planned image,
// read through the readers and compared with what was asked; only then given the
// image's owner, extended attributes and mode and renamed over the image.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "write/ChangeVerification.h"
#include "write/DiskEditor.h"
#include "write/EditSteps.h"
#include "write/WorkingCopy.h"
#include "write/WriteRequest.h"

namespace volcat {

using EditorFactory = std::function<std::unique_ptr<DiskEditor>(OsType, std::vector<std::uint8_t>&, FileDate)>;

// Points where a test can act on a change under way; none in a normal run.
struct WriteHooks {
    // The copy is written and synced; it is read back next.
    std::function<void(WorkingCopy& copy, const DiskSnapshot& before, const ExpectedChange& expected)> afterWrite;
    // The copy is verified; it replaces the image next.
    std::function<void()> beforeReplace;
    // The copy has just replaced the image (or been linked in as a new one).
    std::function<void()> afterReplace;
};

struct WriteOutcome {
    int exitCode = 0;
    // For standard error, a line each.
    std::vector<std::string> messages;
    // --dry-run: the editor's plan, for standard output.
    std::vector<std::string> plan;
};

// Exit 0 when done (or planned, with --dry-run); 2 when refused or when the host
// failed (the image unchanged); 3 when the copy did not verify (the image unchanged).
WriteOutcome ChangeImage(const WriteRequest& request, const std::string& image, const EditorFactory& editors,
                         const WriteHooks& hooks = {});

// --new: a blank disk made, verified, and linked in where no file is.
WriteOutcome MakeNewImage(const WriteRequest& request, const std::string& image, const WriteHooks& hooks = {});

}  // namespace volcat
