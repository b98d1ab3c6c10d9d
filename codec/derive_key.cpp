// SPDX-License-Identifier: MIT
#include "codec/basHushfold.h"
#include "codec/code_page.h"
#include "cryptolib/basVeltrix.h"

#include <cstring>
#include <limits>

namespace basHushfold {

namespace {
constexpr size_t digestLength = 16;
}

Bytes DeriveKey(std::u16string_view password, std::span<const uint8_t> salt, int32_t saltLength,
                int32_t iterationCount) {
    constexpr size_t int32Max = std::numeric_limits<int32_t>::max();
    if (saltLength < 0 || static_cast<size_t>(saltLength) > salt.size() ||
        static_cast<size_t>(saltLength) > int32Max - digestLength)
        return {};
    // The round buffer's length goes to the hash as a 32-bit integer. A character gives at least one byte, so
    // a password that is too long already by its characters is refused before its bytes are made.
    const size_t s = static_cast<size_t>(saltLength);
    const size_t most = int32Max - digestLength - s;
    if (password.size() > most)
        return {};
    // Every buffer that holds the password's bytes, or a digest on the way to the key, is secret memory.
    Bytes passwordBytes;
    if (!BytesFromText(password, passwordBytes, Bytes::Kind::Secret))
        return {};
    const size_t n = passwordBytes.size();
    if (n > most)
        return {};

    // Round buffer: the previous digest, then the password bytes, then the salt.
    Bytes round = Bytes::Allocate(digestLength + n + s, Bytes::Kind::Secret);
    Bytes digest = Bytes::Allocate(digestLength, Bytes::Kind::Secret);
    Bytes key = Bytes::Allocate(digestLength, Bytes::Kind::Secret);
    Bytes result = Bytes::Allocate(digestLength, Bytes::Kind::Secret);
    if (round.empty() || digest.empty() || key.empty() || result.empty())
        return {};
    if (n > 0)
        std::memcpy(round.data() + digestLength, passwordBytes.data(), n);
    if (s > 0)
        std::memcpy(round.data() + digestLength + n, salt.data(), s);

    basVeltrix::MD5_BytesHash(digest.data(), round.data() + digestLength, static_cast<int32_t>(n + s));
    for (int32_t k = 2; k <= iterationCount; ++k) {
        std::memcpy(round.data(), digest.data(), digestLength);
        basVeltrix::MD5_BytesHash(digest.data(), round.data(), static_cast<int32_t>(round.size()));
    }
    std::memcpy(key.data(), digest.data(), digestLength);
    std::memcpy(result.data(), key.data(), digestLength);

    basVeltrix::WIPE_Data(round.data(), static_cast<int32_t>(round.size()));
    basVeltrix::WIPE_Data(digest.data(), static_cast<int32_t>(digestLength));
    basVeltrix::WIPE_Data(passwordBytes.data(), static_cast<int32_t>(n));
    basVeltrix::WIPE_Data(key.data(), static_cast<int32_t>(digestLength));
    return result;
}

} // namespace basHushfold
