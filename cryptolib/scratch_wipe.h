// SPDX-License-Identifier: MIT
#pragma once
// Overwrites the primitives' own working memory (a compressor's state, the parts of its output it has not handed
// over) before it is released, with the one wipe (secret/wipe.h). A name of its own, apart from WIPE_Data, which
// is the codec's wipe of its own buffers, only so that tests can watch both, on whichever thread they run.

#include <cstddef>

namespace basVeltrixScratch {

void Wipe(void* buffer, size_t length);

} // namespace basVeltrixScratch
