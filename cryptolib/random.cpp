// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "cryptolib/gcrypt_init.h"

#include <gcrypt.h>
#include <limits>

namespace basVeltrix {

int32_t RNG_Long(int32_t lower, int32_t upper, std::string_view /*seed*/) {
    if (upper <= lower)
        return lower;
    EnsureGcrypt();
    // Rejection sampling: draws at or above the largest multiple of the range would bias the low values.
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(upper) - lower) + 1;
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
    uint32_t draw = 0;
    do {
        gcry_randomize(&draw, sizeof draw, GCRY_STRONG_RANDOM);
    } while (draw >= limit);
    return static_cast<int32_t>(lower + static_cast<int64_t>(draw % range));
}

int32_t RNG_NonceData(uint8_t* buffer, int32_t length) {
    if (length < 0 || (length > 0 && !buffer))
        return -1;
    if (length == 0)
        return 0;
    EnsureGcrypt();
    gcry_randomize(buffer, static_cast<size_t>(length), GCRY_STRONG_RANDOM);
    return 0;
}

} // namespace basVeltrix
