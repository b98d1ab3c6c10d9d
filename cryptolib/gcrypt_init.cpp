#include "cryptolib/gcrypt_init.h"

#include <gcrypt.h>

namespace basVeltrix {

void EnsureGcrypt() {
    static const bool ready = [] {
        gcry_check_version(GCRYPT_VERSION);
        // No secure-memory pool: our buffers are wiped by their owners, and the pool would only print warnings.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

} // namespace basVeltrix
