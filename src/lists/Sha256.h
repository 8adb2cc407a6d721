#pragma once
// SHA-256 of a file's data, through OpenSSL's libcrypto, loaded by the first digest.

#include <memory>
#include <string>

#include "image/ByteOrder.h"

struct evp_md_ctx_st;

namespace volcat {

class Sha256 {
public:
    // False, with the loader's reason, when libcrypto cannot be loaded; a digest
    // made then throws std::runtime_error with that reason.
    static bool LibraryLoads(std::string& reason);

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Starts a new digest; the object serves one file after another.
    void Begin();
    void Update(ByteSpan bytes);
    // The digest of what was given since Begin, in lower-case hex.
    std::string FinishHex();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
};

}  // namespace volcat
