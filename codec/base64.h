// SPDX-License-Identifier: MIT
#pragma once
// The Base64 adapter on UTF-16 text, for the decryptor's body: no single-byte copy of it is made first.

#include "codec/bytes.h"

#include <string_view>

namespace basHushfold {

// The bytes the text decodes to, as BytesFromBase64 gives them for its single-byte form (where every character
// outside ASCII is one the decoder skips), or an empty buffer on failure.
Bytes BytesFromBase64(std::u16string_view text);

} // namespace basHushfold
