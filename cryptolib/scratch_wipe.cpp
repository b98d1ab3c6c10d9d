// SPDX-License-Identifier: MIT
#include "cryptolib/scratch_wipe.h"

#include "secret/wipe.h"

namespace basVeltrixScratch {

// Passes buffer and length unchanged to secret::Wipe, with no checks of its own.
void Wipe(void* buffer, size_t length) { secret::Wipe(buffer, length); }

} // namespace basVeltrixScratch
