/*
 * Carries out one write request and reports it: a new disk goes to MakeNewImage, any other change
 * to ChangeImage with CreateEditor, and the outcome's messages go to the console while its plan
 * lines go to standard output. The exit code is the outcome's own, except that a failed flush of
 * standard output turns a success into kExitOutputFailed.
 */
#include "app/WriteCommand.h"

#include <cstdio>

#include "app/ExitCodes.h"
#include "output/Console.h"
#include "write/EditorFactory.h"

namespace volcat {

int RunWriting(const Settings& settings, const WriteHooks& hooks) {
    const WriteRequest& request = settings.write;
    const WriteOutcome outcome = request.mode == WriteMode::kNewDisk
                                     ? MakeNewImage(request, settings.startFolder, hooks)
                                     : ChangeImage(request, settings.startFolder, CreateEditor, hooks);
    for (const std::string& message : outcome.messages) Console::Shared().Message(message);
    for (const std::string& line : outcome.plan) std::printf("%s\n", line.c_str());
    // Only a success is overridden, so a refusal or failure keeps the code that tells what went
    // wrong.
    if (std::fflush(stdout) != 0 && outcome.exitCode == kExitOk) {
        Console::Shared().Message("volcat: writing standard output failed");
        return kExitOutputFailed;
    }
    return outcome.exitCode;
}

}  // namespace volcat
