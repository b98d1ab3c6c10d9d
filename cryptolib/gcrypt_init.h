// SPDX-License-Identifier: MIT
#pragma once

namespace basVeltrix {
// Initialises libgcrypt once per process, thread-safely; every operation that uses it calls this first.
void EnsureGcrypt();
} // namespace basVeltrix
