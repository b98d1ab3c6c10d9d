// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "cryptolib/gcrypt_init.h"

#include <cstring>
#include <gcrypt.h>

namespace basVeltrix {

int32_t MD5_BytesHash(uint8_t* digest, const uint8_t* data, int32_t dataLength) {
    if (!digest || dataLength < 0 || (dataLength > 0 && !data))
        return -1;
    EnsureGcrypt();
    // The digest's state holds what it was given (the password's bytes, in the key derivation) and at the end
    // the digest itself: it lives in secure memory, which libgcrypt wipes when the handle is closed.
    // Should no secure memory be had, the digest is still made, with its state in libgcrypt's own heap.
    gcry_md_hd_t md = nullptr;
    if (gcry_md_open(&md, GCRY_MD_MD5, GCRY_MD_FLAG_SECURE) != 0) {
        gcry_md_hash_buffer(GCRY_MD_MD5, digest, dataLength > 0 ? data : digest, static_cast<size_t>(dataLength));
        return 0;
    }
    gcry_md_write(md, dataLength > 0 ? data : digest, static_cast<size_t>(dataLength));
    std::memcpy(digest, gcry_md_read(md, GCRY_MD_MD5), 16);
    gcry_md_close(md);
    return 0;
}

} // namespace basVeltrix
