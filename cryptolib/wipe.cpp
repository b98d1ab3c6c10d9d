// SPDX-License-Identifier: MIT
#include "secret/wipe.h"
#include "cryptolib/basVeltrix.h"
#include "parallel/parts.h"

namespace basVeltrix {

namespace {
// Starting a thread costs about as much as overwriting this many bytes.
constexpr size_t wipedPerStart = size_t{400} << 10;
constexpr int maxParts = 16;
} // namespace

int32_t WIPE_Data(void* buffer, int32_t length) {
    if (length < 0 || (length > 0 && !buffer))
        return -1; // a length that went negative on the way is a fault, not a wipe done
    if (length == 0)
        return 0; // nothing to wipe, and the buffer of an empty text may be null
    auto* bytes = static_cast<uint8_t*>(buffer);
    const auto n = static_cast<size_t>(length);
    parallel::RunInParts(n, wipedPerStart, maxParts,
                         [&](int, size_t begin, size_t end) { secret::Wipe(bytes + begin, end - begin); });
    return 0;
}

} // namespace basVeltrix
