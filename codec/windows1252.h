// SPDX-License-Identifier: MIT
#pragma once
// The default code page, windows-1252, as ICU maps it: built into the program, so that a start under the
// default reads no converter at all.

#include <array>

namespace basHushfold {

// The code units of the bytes 0x80 to 0x9F. Every other byte reads as the code unit of its own value, and every
// byte is the one form of its code unit: the page is a one-to-one map of 256 bytes onto 256 code units.
inline constexpr std::array<char16_t, 32> kWindows1252From80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace basHushfold
