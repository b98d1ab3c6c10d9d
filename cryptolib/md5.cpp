// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "cryptolib/gcrypt_init.h"

#include <gcrypt.h>

namespace basVeltrix {

int32_t MD5_BytesHash(uint8_t* digest, const uint8_t* data, int32_t dataLength) {
    if (!digest || dataLength < 0 || (dataLength > 0 && !data))
        return -1;
    EnsureGcrypt();
    gcry_md_hash_buffer(GCRY_MD_MD5, digest, dataLength > 0 ? data : digest, static_cast<size_t>(dataLength));
    return 0;
}

} // namespace basVeltrix
