// SPDX-License-Identifier: MIT
#include "codec/basHushfold.h"

namespace basHushfold {

// Turns a 32-bit integer into four bytes, most significant first, and back, by shifts that give
// the same order on every machine.
std::array<uint8_t, 4> LongToBytes(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

int32_t BytesToLong(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    // Widening to unsigned keeps a high b0 out of int's sign bit: FF FF FF FE gives -2.
    return static_cast<int32_t>(uint32_t{b0} << 24 | uint32_t{b1} << 16 | uint32_t{b2} << 8 | b3);
}

} // namespace basHushfold
