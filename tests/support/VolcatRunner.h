#pragma once
// Runs the real volcat binary in a working folder, with stdout and stderr captured
// to files (so stdout is never a terminal).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace volcat::test {

struct VolcatRun {
    int exitCode = -1;  // -1 when a signal ended the process
    int signal = 0;     // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A run started at once and waited for by Finish; inChild runs in the new process
// just before the binary starts (limits, signal dispositions). The program is
// volcat unless another is named.
class VolcatProcess {
public:
    VolcatProcess(const std::filesystem::path& workingFolder, const std::vector<std::string>& arguments,
                  const std::function<void()>& inChild = {})
        : VolcatProcess(VOLCAT_BINARY, workingFolder, arguments, inChild) {}
    VolcatProcess(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                  const std::vector<std::string>& arguments, const std::function<void()>& inChild) {
        const std::string outPath = (capture_ / "stdout").string();
        const std::string errPath = (capture_ / "stderr").string();
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> rawArgv;
        for (std::string& argument : argv) rawArgv.push_back(argument.data());
        rawArgv.push_back(nullptr);

        child_ = ::fork();
        if (child_ == 0) {
            if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::dup2(in, 0);
            if (inChild) inChild();
            ::execv(rawArgv[0], rawArgv.data());
            ::_exit(127);
        }
    }
    VolcatProcess(const VolcatProcess&) = delete;
    VolcatProcess& operator=(const VolcatProcess&) = delete;
    ~VolcatProcess() {
        if (child_ > 0) Finish();
    }

    pid_t Pid() const { return child_; }

    VolcatRun Finish() {
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        VolcatRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.out = ReadFileBytes(capture_ / "stdout");
        run.err = ReadFileBytes(capture_ / "stderr");
        return run;
    }

private:
    TempDir capture_;
    pid_t child_ = -1;
};

inline VolcatRun RunVolcat(const std::filesystem::path& workingFolder, const std::vector<std::string>& arguments,
                           const std::function<void()>& inChild = {}) {
    return VolcatProcess(workingFolder, arguments, inChild).Finish();
}

inline VolcatRun RunProgram(const std::filesystem::path& program, const std::filesystem::path& workingFolder,
                            const std::vector<std::string>& arguments) {
    return VolcatProcess(program, workingFolder, arguments, {}).Finish();
}

}  // namespace volcat::test
