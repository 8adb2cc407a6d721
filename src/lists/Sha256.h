#pragma once
// SHA-256 of a file's data, through OpenSSL's libcrypto.

#include <memory>
#include <string>

#include "image/ByteOrder.h"

struct evp_md_ctx_st;

namespace volcat {

class Sha256 {
public:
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
