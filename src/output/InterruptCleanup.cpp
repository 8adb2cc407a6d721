#include "output/InterruptCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>

namespace volcat {

namespace {
// Few files are temporary at once: the two lists and one extracted file.
constexpr std::size_t kMostTemporaryFiles = 8;
constexpr std::array kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct TemporaryFile {
    std::atomic<const char*> name{nullptr};
    std::atomic<int> folderDescriptor{AT_FDCWD};
};
std::array<TemporaryFile, kMostTemporaryFiles> temporaryFiles;
// Only a run that installed the handlers hands them back: a test process keeps its own.
bool installed = false;

// Only async-signal-safe calls here.
extern "C" [[noreturn]] void RemoveTemporaryFilesAndExit(int signalNumber) {
    for (TemporaryFile& file : temporaryFiles) {
        const char* name = file.name.load();
        if (name != nullptr) ::unlinkat(file.folderDescriptor.load(), name, 0);
    }
    ::_exit(128 + signalNumber);
}
}  // namespace

void InterruptCleanup::Install() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryFilesAndExit;
    ::sigfillset(&action.sa_mask);
    for (const int signalNumber : kCleanupSignals) {
        // A signal the run was started ignoring (nohup, a background job) stays ignored.
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
    installed = true;
}

void InterruptCleanup::Disarm() {
    if (!installed) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Ignoring a signal also drops one that is pending, held back by a Deferred.
    for (const int signalNumber : kCleanupSignals) ::sigaction(signalNumber, &ignore, nullptr);
}

void InterruptCleanup::EndAsOnSignal(int signalNumber) {
    std::fflush(stderr);
    RemoveTemporaryFilesAndExit(signalNumber);
}

InterruptCleanup::Deferred::Deferred() {
    sigset_t interrupts;
    ::sigemptyset(&interrupts);
    for (const int signalNumber : kCleanupSignals) ::sigaddset(&interrupts, signalNumber);
    ::sigprocmask(SIG_BLOCK, &interrupts, &before_);
}

InterruptCleanup::Deferred::~Deferred() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void InterruptCleanup::Registration::Register(int folderDescriptor, const char* name) {
    Release();
    // The run has one thread: only the signal handler looks at a slot meanwhile,
    // and it reads the name last written.
    for (std::size_t slot = 0; slot < temporaryFiles.size(); ++slot) {
        if (temporaryFiles[slot].name.load() != nullptr) continue;
        temporaryFiles[slot].folderDescriptor.store(folderDescriptor);
        temporaryFiles[slot].name.store(name);
        slot_ = static_cast<int>(slot);
        return;
    }
}

void InterruptCleanup::Registration::Release() {
    if (slot_ < 0) return;
    temporaryFiles[static_cast<std::size_t>(slot_)].name.store(nullptr);
    slot_ = -1;
}

}  // namespace volcat
