// SPDX-License-Identifier: MIT
#pragma once
// The Base64 decoder on UTF-16 text, so that a body need not be narrowed into a copy first: the same rules and
// results as on the text's single-byte form, where every unit outside ASCII is a character the decoder skips.

#include <cstdint>
#include <string_view>

namespace basVeltrix {

int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::u16string_view input);

} // namespace basVeltrix
