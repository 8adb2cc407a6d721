#include "image/SharedLibrary.h"

namespace volcat {

SharedLibrary::SharedLibrary(const char* name) : name_(name) {
    // Local: its symbols serve only the table that resolves them.
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        error_ = reason ? reason : name_ + " cannot be loaded";
    }
}

}  // namespace volcat
