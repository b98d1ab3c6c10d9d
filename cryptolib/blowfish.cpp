// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "cryptolib/gcrypt_init.h"

#include <cstring>
#include <gcrypt.h>

namespace basVeltrix {

int32_t BLF_BytesMode(uint8_t* output, const uint8_t* input, int32_t length, const uint8_t* key, int32_t keyLength,
                      int32_t direction, std::string_view mode, const uint8_t* iv) {
    constexpr int32_t failure = -1;
    if (mode != "CBC" || length <= 0 || length % 8 != 0 || keyLength <= 0 || !output || !input || !key || !iv)
        return failure;
    if (direction != -1 && direction != 0)
        return failure;
    EnsureGcrypt();

    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CBC, 0) != 0)
        return failure;
    // A derived key is arbitrary bytes: the rare key with duplicate S-box entries, which libgcrypt calls weak,
    // must work like any other, or about one message in 30,000 could not be written or read.
    gcry_cipher_ctl(cipher, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    gcry_error_t err = gcry_cipher_setkey(cipher, key, static_cast<size_t>(keyLength));
    if (gcry_err_code(err) == GPG_ERR_WEAK_KEY)
        err = 0;
    if (err == 0)
        err = gcry_cipher_setiv(cipher, iv, 8);
    if (err == 0) {
        if (output != input)
            std::memmove(output, input, static_cast<size_t>(length));
        const size_t n = static_cast<size_t>(length);
        err = direction == -1 ? gcry_cipher_encrypt(cipher, output, n, nullptr, 0)
                              : gcry_cipher_decrypt(cipher, output, n, nullptr, 0);
    }
    gcry_cipher_close(cipher); // also wipes the key schedule
    return err == 0 ? 0 : failure;
}

} // namespace basVeltrix
