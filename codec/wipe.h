// SPDX-License-Identifier: MIT
#pragma once
// Overwrites a working buffer over its length with the library's wipe; a buffer that holds nothing is skipped.

#include "codec/Bytes.h"
#include "cryptolib/basVeltrix.h"

#include <string>

namespace basHushfold {

inline void Wipe(Bytes& b) {
    if (!b.empty()) {
        basVeltrix::WIPE_Data(b.data(), static_cast<int32_t>(b.size()));
        b.MarkWiped();
    }
}

inline void Wipe(std::string& s) {
    if (!s.empty())
        basVeltrix::WIPE_Data(s.data(), static_cast<int32_t>(s.size()));
}

} // namespace basHushfold
