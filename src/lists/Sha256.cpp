/*
 * Computes SHA-256 digests through libcrypto, loaded by name at run time. The first call to
 * Library resolves six EVP functions into a static table, and every Sha256 method calls through
 * that table. Constructing a digest checks the load first and throws the loader's reason when it
 * failed; LibraryLoads lets a caller check ahead of time.
 */
#include "lists/Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <new>
#include <stdexcept>

#include "image/SharedLibrary.h"

// libcrypto's run-time name; a test build names one that is absent.
#ifndef VOLCAT_CRYPTO_LIBRARY
#define VOLCAT_CRYPTO_LIBRARY "libcrypto.so.3"
#endif

namespace volcat {

namespace {

// Every libcrypto function the digest calls, each typed from evp.h.
#define VOLCAT_CRYPTO_FUNCTIONS(F) \
    F(EVP_MD_CTX_new) F(EVP_MD_CTX_free) F(EVP_sha256) F(EVP_DigestInit_ex) F(EVP_DigestUpdate) F(EVP_DigestFinal_ex)

struct CryptoLibrary {
// Each function becomes a pointer typed exactly as evp.h declares it, null until resolved.
#define VOLCAT_CRYPTO_POINTER(name) decltype(&::name) name = nullptr;
    VOLCAT_CRYPTO_FUNCTIONS(VOLCAT_CRYPTO_POINTER)
#undef VOLCAT_CRYPTO_POINTER
    // Why libcrypto could not be had; empty once every function is resolved.
    std::string error;
};

// libcrypto, loaded by the first digest.
const CryptoLibrary& Library() {
    // A function-local static: the load and the lookups run once, on the first call, and the
    // language makes that initialization thread-safe.
    static const CryptoLibrary library = [] {
        CryptoLibrary loaded;
        SharedLibrary shared(VOLCAT_CRYPTO_LIBRARY);
#define VOLCAT_CRYPTO_RESOLVE(name) shared.Resolve(#name, loaded.name);
        VOLCAT_CRYPTO_FUNCTIONS(VOLCAT_CRYPTO_RESOLVE)
#undef VOLCAT_CRYPTO_RESOLVE
        loaded.error = shared.Error();
        return loaded;
    }();
    return library;
}

evp_md_ctx_st* NewContext() {
    std::string reason;
    // Checked before calling through pointers that stay null when the load failed.
    if (!Sha256::LibraryLoads(reason)) throw std::runtime_error(reason);
    return Library().EVP_MD_CTX_new();
}

}  // namespace

bool Sha256::LibraryLoads(std::string& reason) {
    reason = Library().error;
    return reason.empty();
}

void Sha256::ContextFree::operator()(evp_md_ctx_st* context) const { Library().EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(NewContext()) {
    // A null context from EVP_MD_CTX_new is reported as an allocation failure.
    if (!context_) throw std::bad_alloc();
    // Started here, so a new object can take Update at once.
    Begin();
}

Sha256::~Sha256() = default;

void Sha256::Begin() { Library().EVP_DigestInit_ex(context_.get(), Library().EVP_sha256(), nullptr); }

void Sha256::Update(ByteSpan bytes) {
    // An empty span is skipped without a call into libcrypto.
    if (!bytes.empty()) Library().EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Sha256::FinishHex() {
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // For SHA-256 the length comes back as 32, giving 64 hex characters, high nibble first: the
    // byte 0xA7 becomes "a7".
    Library().EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace volcat
