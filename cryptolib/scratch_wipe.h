// SPDX-License-Identifier: MIT
#pragma once
// Overwrites the primitives' own working memory (a compressor's state, the parts of its output it has not handed
// over) before it is released. Kept apart from WIPE_Data, which is the codec's wipe of its own buffers, so that
// tests can watch both, on whichever thread they run.

#include <cstddef>

namespace basVeltrixScratch {

void Wipe(void* buffer, size_t length);

} // namespace basVeltrixScratch
