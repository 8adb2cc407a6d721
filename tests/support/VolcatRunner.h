#pragma once
// Runs the real volcat binary in a working folder, with stdout and stderr captured
// to files (so stdout is never a terminal).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace volcat::test {

struct VolcatRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline VolcatRun RunVolcat(const std::filesystem::path& workingFolder, const std::vector<std::string>& arguments) {
    TempDir capture;
    const std::string outPath = (capture / "stdout").string();
    const std::string errPath = (capture / "stderr").string();
    std::vector<std::string> argv = {VOLCAT_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> rawArgv;
    for (std::string& argument : argv) rawArgv.push_back(argument.data());
    rawArgv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        ::execv(rawArgv[0], rawArgv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    VolcatRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

}  // namespace volcat::test
