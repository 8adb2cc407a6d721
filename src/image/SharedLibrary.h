#pragma once
// A shared library loaded when a run first needs it, not at start-up: libarchive
// and libcrypto pull in a score of libraries that most runs never use. Loaded
// once and kept until the process ends.

#include <dlfcn.h>

#include <string>

namespace volcat {

class SharedLibrary {
public:
    // name is the library's run-time name (its soname), looked up as the
    // dynamic loader looks up any other.
    explicit SharedLibrary(const char* name);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Sets function to the library's symbol; false, with Error() saying why, when
    // the library or the symbol is missing. The function's type comes from the
    // library's own header, so a prototype that changes fails to compile.
    template <typename Function>
    bool Resolve(const char* symbol, Function*& function) {
        void* address = handle_ ? ::dlsym(handle_, symbol) : nullptr;
        if (!address) {
            if (error_.empty()) error_ = std::string(symbol) + " is missing from " + name_;
            return false;
        }
        function = reinterpret_cast<Function*>(address);
        return true;
    }
    // Why the library or a symbol could not be had; empty when everything could.
    const std::string& Error() const { return error_; }

private:
    std::string name_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace volcat
