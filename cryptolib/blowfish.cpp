// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "cryptolib/blowfish_parts.h"
#include "cryptolib/gcrypt_init.h"
#include "cryptolib/scratch_wipe.h"
#include "parallel/parts.h"
#include "parallel/workers.h"
#include "secret/locked_pages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gcrypt.h>
#include <memory>

namespace basVeltrix {

namespace {

constexpr size_t blockSize = 8;
// Starting a thread costs about as much as decrypting this many bytes.
constexpr size_t decryptedPerStart = size_t{24} << 10;

// A CBC handle with its key and IV set, closed (which also wipes its key schedule) however it is left. The handle,
// and with it the key schedule and the IV, lives in secure memory.
class Cipher {
public:
    Cipher(const uint8_t* key, size_t keyLength, const uint8_t* iv) {
        EnsureGcrypt();
        if (gcry_cipher_open(&handle_, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE) != 0) {
            handle_ = nullptr;
            return;
        }
        // A derived key is arbitrary bytes: the rare key with duplicate S-box entries, which libgcrypt calls
        // weak, must work like any other, or about one message in 30,000 could not be written or read.
        gcry_cipher_ctl(handle_, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
        gcry_error_t err = gcry_cipher_setkey(handle_, key, keyLength);
        if (gcry_err_code(err) == GPG_ERR_WEAK_KEY)
            err = 0;
        if (err == 0)
            err = gcry_cipher_setiv(handle_, iv, blockSize);
        ready_ = err == 0;
    }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    ~Cipher() { gcry_cipher_close(handle_); }

    bool Run(uint8_t* data, size_t length, bool encrypt) {
        if (!ready_)
            return false;
        return (encrypt ? gcry_cipher_encrypt(handle_, data, length, nullptr, 0)
                        : gcry_cipher_decrypt(handle_, data, length, nullptr, 0)) == 0;
    }

private:
    gcry_cipher_hd_t handle_ = nullptr;
    bool ready_ = false;
};

struct FreePages {
    void operator()(uint8_t* p) const { secret::FreePages(p); }
};

} // namespace

bool DecryptCbcInParts(uint8_t* data, size_t length, const uint8_t* key, size_t keyLength, const uint8_t* iv, int parts,
                       int threads) {
    const size_t blocks = length / blockSize;
    if (parts < 1 || parts > maxBlowfishParts || static_cast<size_t>(parts) > blocks || length % blockSize != 0)
        return false;
    const auto firstBlock = [&](int part) { return blocks * static_cast<size_t>(part) / static_cast<size_t>(parts); };
    // Each part's IV is the ciphertext block in front of it, kept (in secret memory, as every IV) before the part
    // ahead decrypts it in place.
    const std::unique_ptr<uint8_t[], FreePages> ivs(
        static_cast<uint8_t*>(secret::AllocatePages(static_cast<size_t>(parts) * blockSize)));
    if (!ivs)
        return false;
    std::memcpy(ivs.get(), iv, blockSize);
    for (int part = 1; part < parts; ++part)
        std::memcpy(ivs.get() + static_cast<size_t>(part) * blockSize, data + (firstBlock(part) - 1) * blockSize,
                    blockSize);
    // These copies are blocks of the message: each part overwrites its own once its handle holds the IV, on the
    // thread that runs it.
    std::array<bool, maxBlowfishParts> done{};
    parallel::RunWorkers(parts, threads, [&](int part) {
        const size_t from = firstBlock(part) * blockSize;
        uint8_t* partIv = ivs.get() + static_cast<size_t>(part) * blockSize;
        Cipher cipher(key, keyLength, partIv);
        basVeltrixScratch::Wipe(partIv, blockSize);
        done[static_cast<size_t>(part)] = cipher.Run(data + from, firstBlock(part + 1) * blockSize - from, false);
    });
    return std::all_of(done.begin(), done.begin() + parts, [](bool d) { return d; });
}

int32_t BLF_BytesMode(uint8_t* output, const uint8_t* input, int32_t length, const uint8_t* key, int32_t keyLength,
                      int32_t direction, std::string_view mode, const uint8_t* iv) {
    constexpr int32_t failure = -1;
    if (mode != "CBC" || length <= 0 || length % 8 != 0 || keyLength <= 0 || !output || !input || !key || !iv)
        return failure;
    if (direction != -1 && direction != 0)
        return failure;
    if (output != input)
        std::memmove(output, input, static_cast<size_t>(length));
    const auto n = static_cast<size_t>(length);
    const auto k = static_cast<size_t>(keyLength);
    // Encryption chains every block to the one before, so only decryption can be split.
    const int parts = direction == 0 ? parallel::PartsFor(n, decryptedPerStart, maxBlowfishParts) : 1;
    if (parts > 1)
        return DecryptCbcInParts(output, n, key, k, iv, parts, parts) ? 0 : failure;
    Cipher cipher(key, k, iv);
    return cipher.Run(output, n, direction == -1) ? 0 : failure;
}

} // namespace basVeltrix
