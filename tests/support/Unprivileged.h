#pragma once
// Runs the program as a user whom the host's permission checks apply to: root
// reads and enters every folder, so as root the child becomes nobody before the
// program starts.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "support/TempDir.h"

namespace volcat::test {

// The step for VolcatProcess's inChild; an empty step when the tests do not run as
// root, and none at all when root cannot become nobody here.
inline std::optional<std::function<void()>> AsUnprivilegedUser() {
    if (::geteuid() != 0) return std::function<void()>{};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return std::nullopt;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const auto drop = [uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(125);
    };
    // A container may forbid the change: try it once in a child of its own.
    const pid_t probe = ::fork();
    if (probe == 0) {
        drop();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(probe, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::function<void()>(drop);
}

// The folders of a run as that user: the folder to catalogue, and a working
// folder the user can write the lists into; asUser goes to VolcatProcess's inChild.
struct UnprivilegedRun {
    std::function<void()> asUser;
    TempDir archive;
    TempDir cwd;

    // None when root cannot become nobody here.
    static std::unique_ptr<UnprivilegedRun> Prepare() {
        auto step = AsUnprivilegedUser();
        if (!step) return nullptr;
        auto run = std::make_unique<UnprivilegedRun>();
        run->asUser = *step;
        std::filesystem::permissions(run->cwd.path(), std::filesystem::perms::all);
        return run;
    }
};
inline constexpr const char* kCannotBecomeNobody = "root cannot become nobody here";

// A folder that may be searched but not listed.
inline constexpr std::filesystem::perms kSearchOnly = std::filesystem::perms::owner_exec |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_exec;

// A folder made with the given permissions and given back to its owner at the
// end, so that it can be removed.
class FolderWithPermissions {
public:
    FolderWithPermissions(std::filesystem::path path, std::filesystem::perms permissions) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        std::filesystem::permissions(path_, permissions);
    }
    ~FolderWithPermissions() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    }
    FolderWithPermissions(const FolderWithPermissions&) = delete;
    FolderWithPermissions& operator=(const FolderWithPermissions&) = delete;

private:
    std::filesystem::path path_;
};

}  // namespace volcat::test
