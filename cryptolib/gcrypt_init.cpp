// SPDX-License-Identifier: MIT
#include "cryptolib/gcrypt_init.h"

#include "secret/locked_pages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <gcrypt.h>

namespace basVeltrix {

namespace {

// libgcrypt's secure memory (the cipher's key schedule, the digest's state) comes from the program's one
// allocator of locked pages, which wipes every block it frees; its other memory from the C heap as before.
// libgcrypt's own pool is never made, so it has no warnings about it to print.
void* AllocateSecure(size_t n) { return secret::AllocatePages(n); }

int IsSecure(const void* p) { return secret::PagesBlockLength(p) > 0 ? 1 : 0; }

void* Reallocate(void* p, size_t n) {
    const size_t length = secret::PagesBlockLength(p);
    if (length == 0)
        return std::realloc(p, n);
    void* grown = secret::AllocatePages(n);
    if (grown) {
        std::memcpy(grown, p, std::min(length, n));
        secret::FreePages(p);
    }
    return grown;
}

void Free(void* p) {
    if (!secret::FreePages(p))
        std::free(p);
}

// The program writes nothing, libgcrypt's messages included.
#if GCRYPT_VERSION_NUMBER >= 0x010b00
gpgrt_ssize_t DiscardWrite(void*, const void*, size_t n) { return static_cast<gpgrt_ssize_t>(n); }

// From libgcrypt 1.11 on, its messages go to libgpg-error's log, and its own log handler has no effect.
void DiscardLog() {
    static const gpgrt_cookie_io_functions_t discard{nullptr, DiscardWrite, nullptr, nullptr};
    gpgrt_log_set_sink(nullptr, gpgrt_fopencookie(nullptr, "w", discard), -1);
}
#else
void DiscardMessage(void*, int, const char*, va_list) {}

void DiscardLog() { gcry_set_log_handler(DiscardMessage, nullptr); }
#endif

} // namespace

void EnsureGcrypt() {
    static const bool ready = [] {
        // The kernel's generator: with libgcrypt's own pool, every digest and cipher opened after the first
        // random bytes polls for entropy first, which makes the 1024-round key derivation many times slower
        // (bench/gcrypt_rng_bench).
        gcry_control(GCRYCTL_SET_PREFERRED_RNG_TYPE, GCRY_RNG_TYPE_SYSTEM);
        gcry_check_version(GCRYPT_VERSION);
        DiscardLog();
        gcry_set_allocation_handler(nullptr, AllocateSecure, IsSecure, Reallocate, Free);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

} // namespace basVeltrix
