#pragma once
// Files that exist only while they are being written (the lists before they
// replace the old ones, an extracted file before it is linked into place). When
// the run is interrupted (SIGINT, SIGTERM, SIGHUP), or the reader of a pipe it
// writes goes away (SIGPIPE, as under "| head"), they are removed and the process
// ends quietly with 128 + the signal's number, so that nothing half-written is
// left to look complete.

#include <signal.h>

namespace volcat {

class InterruptCleanup {
public:
    // Installs the handlers; called once, before the first temporary file is made.
    static void Install();

    // From here on an interrupt (or SIGPIPE) is ignored: the run has done what it
    // was asked (an image replaced by its changed copy), nothing is left to remove,
    // and it finishes as a run that succeeded. Only after Install.
    static void Disarm();

    // Ends the run as the handler of signalNumber does, for what is found outside
    // a handler: a write that met EPIPE because the run started with SIGPIPE
    // ignored. The messages written so far are flushed first.
    [[noreturn]] static void EndAsOnSignal(int signalNumber);

    // Holds interrupts back while it lasts: a file made and registered in its
    // scope is never left behind by an interrupt that comes between the two.
    class Deferred {
    public:
        Deferred();
        ~Deferred();
        Deferred(const Deferred&) = delete;
        Deferred& operator=(const Deferred&) = delete;

    private:
        sigset_t before_;
    };

    // Keeps a temporary file (a name relative to folderDescriptor, or AT_FDCWD)
    // registered while it lives; the name's storage must outlive the registration.
    class Registration {
    public:
        Registration() = default;
        ~Registration() { Release(); }
        void Register(int folderDescriptor, const char* name);
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        // The file is no longer temporary (renamed, linked or removed).
        void Release();

    private:
        int slot_ = -1;
    };
};

}  // namespace volcat
