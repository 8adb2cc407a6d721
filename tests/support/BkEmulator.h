#pragma once
// The BK's own DOS as the judge of a written disk: the headless emulator of
// ../shared/bkemu runs a script in a folder that holds the script's images. Tests
// that use it skip where ../shared is absent, as the sample tests do.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/VolcatRunner.h"

namespace volcat::test {

inline std::filesystem::path BkEmulatorFolder() { return std::filesystem::path(VOLCAT_SAMPLES).parent_path() / "bkemu"; }

inline std::filesystem::path BkSample(const std::string& name) { return std::filesystem::path(VOLCAT_SAMPLES) / name; }

inline bool BkEmulatorPresent() {
    return ::access((BkEmulatorFolder() / "bkhead").c_str(), X_OK) == 0 &&
           std::filesystem::is_directory(BkEmulatorFolder() / "roms");
}

// Runs script (the emulator's commands, a line each) with folder as the working
// folder, so that "disk 1 b.img" names folder/b.img. Answers what the emulator
// printed (its `text` and `echo`), or nothing when it failed or ran longer than
// seconds: a program that runs away inside the BK never ends by itself.
inline std::optional<std::string> RunBkEmulator(const std::filesystem::path& folder, const std::string& script,
                                                unsigned seconds = 50) {
    const std::filesystem::path scriptPath = folder / "emulator.scr";
    std::ofstream(scriptPath, std::ios::binary) << script;
    const VolcatRun run = VolcatProcess(BkEmulatorFolder() / "bkhead", folder,
                                        {(BkEmulatorFolder() / "roms").string(), scriptPath.string()},
                                        [seconds] { ::alarm(seconds); })
                              .Finish();
    if (run.exitCode != 0) return std::nullopt;
    return run.out;
}

}  // namespace volcat::test
