// SPDX-License-Identifier: MIT
#include "cryptolib/gcrypt_init.h"

#include <gcrypt.h>

namespace basVeltrix {

void EnsureGcrypt() {
    static const bool ready = [] {
        // The kernel's generator: with libgcrypt's own pool, every digest and cipher opened after the first
        // random bytes polls for entropy first, which makes the 1024-round key derivation many times slower
        // (bench/gcrypt_rng_bench).
        gcry_control(GCRYCTL_SET_PREFERRED_RNG_TYPE, GCRY_RNG_TYPE_SYSTEM);
        gcry_check_version(GCRYPT_VERSION);
        // No secure-memory pool: our buffers are wiped by their owners, and the pool would only print warnings.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

} // namespace basVeltrix
