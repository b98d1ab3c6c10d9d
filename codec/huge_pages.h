// SPDX-License-Identifier: MIT
#pragma once
// A large buffer that is about to be written for the first time, taken in huge pages where the kernel has them:
// every fresh page costs a fault, and one 2 MiB fault stands for 512 small ones.

#include <cstddef>

namespace basHushfold {

inline constexpr size_t kHugePage = size_t{2} << 20;

// Only a hint, for the whole 2 MiB stretches inside the buffer; nothing changes where the kernel declines.
void AdviseHugePages(void* data, size_t size);

} // namespace basHushfold
