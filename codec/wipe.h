// SPDX-License-Identifier: MIT
#pragma once
// The buffers that the codec's procedures list overwritten over their lengths with the library's own wipe
// operation, WIPE_Data, where the procedures wipe them; a buffer that holds nothing is skipped. The codec's
// other scratch (a conversion's chunk, a buffer's spare room) is overwritten with secret::Wipe itself, the one
// wipe, which is also what WIPE_Data runs: those are no WIPE_Data calls.

#include "codec/bytes.h"
#include "cryptolib/basVeltrix.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace basHushfold {

// The library takes a 32-bit length: a longer buffer is overwritten in pieces, so that no byte of it is left.
inline void WipeData(void* data, size_t size) {
    constexpr size_t piece = std::numeric_limits<int32_t>::max();
    auto* at = static_cast<uint8_t*>(data);
    while (size > 0) {
        const size_t n = std::min(size, piece);
        basVeltrix::WIPE_Data(at, static_cast<int32_t>(n));
        at += n;
        size -= n;
    }
}

inline void Wipe(Bytes& b) {
    if (!b.empty()) {
        WipeData(b.data(), b.size());
        b.MarkWiped();
    }
}

inline void Wipe(std::string& s) {
    if (!s.empty())
        WipeData(s.data(), s.size());
}

} // namespace basHushfold
