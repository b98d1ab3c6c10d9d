// SPDX-License-Identifier: MIT
#pragma once
// Blowfish-CBC decryption of one buffer in consecutive parts, each on a cipher handle of its own. Each
// plaintext block depends only on its own ciphertext block and the one before it, so a part can start anywhere
// once the ciphertext block in front of it is kept aside.

#include <cstddef>
#include <cstdint>

namespace basVeltrix {

// The most parts a buffer is decrypted in.
constexpr int maxBlowfishParts = 64;

// Decrypts length bytes (whole 8-byte blocks) in place under key, with the 8-byte iv in front of the first
// block, in `parts` parts of whole blocks (1 to maxBlowfishParts, at most one per block) on up to `threads`
// threads. False when a handle could not be had; the buffer then holds garbage.
bool DecryptCbcInParts(uint8_t* data, size_t length, const uint8_t* key, size_t keyLength, const uint8_t* iv, int parts,
                       int threads);

} // namespace basVeltrix
