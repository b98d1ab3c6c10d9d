// SPDX-License-Identifier: MIT
#pragma once
// Text to bytes and back through the configured code page.

#include "codec/bytes.h"

#include <span>
#include <string>
#include <string_view>

namespace basHushfold {

// The text's bytes in the code page, in a buffer of the given kind; false (and nothing kept) when a character has
// no byte form there or the memory cannot be had.
bool BytesFromText(std::u16string_view text, Bytes& bytes, Bytes::Kind kind = Bytes::Kind::Plain);

// The bytes read as code-page text; a byte sequence the code page does not define becomes U+FFFD.
std::u16string TextFromBytes(std::span<const uint8_t> bytes);

} // namespace basHushfold
