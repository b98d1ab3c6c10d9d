// SPDX-License-Identifier: MIT
#pragma once
// The Hushfold message codec: armoured, password-encrypted texts and the routines both directions share.
// Texts are UTF-16 with CR LF line breaks. Every procedure signals failure by an empty result alone.

#include "codec/bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace basHushfold {

// The armoured message of plaintext under password, or the empty text on failure (including a plaintext or
// password holding a character that the code page cannot represent, and a plaintext too long for the format's
// 32-bit lengths: one whose compressor bound could make the armour, or any stage before it, pass 2^31 - 1).
std::u16string EncryptText(std::u16string_view plaintext, std::u16string_view password);

// The plaintext of the first armour found in armouredText, or the empty text on any failure. The pasted text
// may be of any length; an armour body (between its BEGIN and END lines) of 2^31 characters or more is refused.
std::u16string DecryptText(std::u16string_view armouredText, std::u16string_view password);

// The same, but a message whose text holds more than maxLength bytes is refused with the empty result before
// any memory is taken for the text; its stated byte count then goes to *statedLength, when that is given.
// A text never has more characters than bytes, so maxLength also bounds the characters of the result.
std::u16string DecryptText(std::u16string_view armouredText, std::u16string_view password, int32_t maxLength,
                           int32_t* statedLength = nullptr);

// The code page through which texts become bytes and back, process-wide (default "windows-1252"). Only code
// pages that keep ASCII as itself, one byte a character, and need no state are taken: the single-byte and
// double-byte pages of that kind and UTF-8. Any other or unknown name is refused with false and the current
// code page stays.
bool SetCodePage(std::string_view name);
std::string CodePage();

// The first character (a whole code point; a lone surrogate as itself) of text that the code page in force
// cannot represent, or nothing when all of it converts. It explains a refusal after EncryptText or DecryptText
// has failed; those two still signal failure by their empty result alone.
std::optional<char32_t> FirstUnrepresentable(std::u16string_view text);

// The 16-byte key from iterated MD5 over the password bytes and the salt; empty when the password holds a
// character that the code page cannot represent.
Bytes DeriveKey(std::u16string_view password, std::span<const uint8_t> salt, int32_t saltLength,
                int32_t iterationCount);

// CRC-24 of RFC 4880 over all of data.
int32_t Crc24(std::span<const uint8_t> data);

// 32-bit two's complement, most significant byte first.
std::array<uint8_t, 4> LongToBytes(int32_t value);
int32_t BytesToLong(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);

// Base64 of all bytes of data as one line, or the empty text on failure.
std::string Base64FromBytes(std::span<const uint8_t> data);

// The bytes a single-byte Base64 text decodes to, or an empty buffer on failure.
Bytes BytesFromBase64(std::string_view text);

} // namespace basHushfold
