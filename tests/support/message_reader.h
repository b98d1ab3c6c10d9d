// SPDX-License-Identifier: MIT
#pragma once
// The tests' own strict reader of armoured messages: it checks every relation a written message must satisfy,
// byte by byte, without the codec's decryptor (it inflates with zlib and computes CRC-24 bit by bit).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

struct Message {
    std::string error; // empty when every relation holds
    std::string base64;
    std::vector<std::string> bodyLines;
    std::vector<uint8_t> binary;     // M bytes
    std::vector<uint8_t> salt;       // 8 bytes
    std::vector<uint8_t> plainBlock; // L bytes, decrypted
    int64_t c = 0, n = 0, p = 0, r = 0, f = 0;
    uint32_t storedCrc = 0;
    std::vector<uint8_t> plaintext; // the N inflated bytes
    bool ok() const { return error.empty(); }
};

// Reads an armoured text made under the given password bytes (already in the code page).
Message Read(std::u16string_view armour, const std::vector<uint8_t>& passwordBytes);

// CRC-24 by the bitwise rule.
uint32_t BitwiseCrc24(const uint8_t* data, size_t n);

} // namespace reader
