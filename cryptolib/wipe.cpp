// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"

#include <cstring>

namespace basVeltrix {

int32_t WIPE_Data(void* buffer, int32_t length) {
    if (length < 0 || (length > 0 && !buffer))
        return -1; // a length that went negative on the way is a fault, not a wipe done
    if (length > 0)
        explicit_bzero(buffer, static_cast<size_t>(length));
    return 0;
}

} // namespace basVeltrix
