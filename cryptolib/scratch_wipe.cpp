// SPDX-License-Identifier: MIT
#include "cryptolib/scratch_wipe.h"

#include <cstring>

namespace basVeltrixScratch {

void Wipe(void* buffer, size_t length) {
    if (buffer && length > 0)
        explicit_bzero(buffer, length);
}

} // namespace basVeltrixScratch
