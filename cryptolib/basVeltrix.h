// SPDX-License-Identifier: MIT
#pragma once
// The primitives the codec uses: Blowfish-CBC, MD5, random numbers, wiping, zlib and Base64.
// Every operation returns a 32-bit signed result and writes nothing beyond the output length it is given.
// Operations whose output length varies follow the two-call protocol: a first call with output capacity 0
// reports the size needed (0 or less = failure), a second call into that many bytes reports the count written.

#include <cstdint>
#include <string_view>

namespace basVeltrix {

// Blowfish over whole 8-byte blocks, in place (output and input are one buffer). direction: -1 encrypt, 0 decrypt.
// Only mode "CBC" is supported. Returns 0 on success.
int32_t BLF_BytesMode(uint8_t* output, const uint8_t* input, int32_t length, const uint8_t* key, int32_t keyLength,
                      int32_t direction, std::string_view mode, const uint8_t* iv);

// MD5 of data into the 16-byte digest. Returns 0 on success.
int32_t MD5_BytesHash(uint8_t* digest, const uint8_t* data, int32_t dataLength);

// A uniformly drawn integer from lower to upper, both included. The seed text is not used.
int32_t RNG_Long(int32_t lower, int32_t upper, std::string_view seed);

// Fills the buffer with random bytes. Returns 0 on success.
int32_t RNG_NonceData(uint8_t* buffer, int32_t length);

// Overwrites the bytes in place with zeros; length 0 writes nothing. Returns 0, or -1 (writing nothing) for a
// negative length or a missing buffer.
int32_t WIPE_Data(void* buffer, int32_t length);

// zlib stream (RFC 1950). Capacity 0: returns the bound on the output size. Otherwise the compressed length,
// or 0 when it does not fit.
int32_t ZLIB_Deflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength);

// Inflates a zlib stream into at most outputLength bytes. Returns the count produced, negative for corrupt data
// or too little room.
int32_t ZLIB_Inflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength);

// Base64 (RFC 4648, "=" padding) as one line. Capacity 0: returns the characters needed.
int32_t CNV_B64StrFromBytes(char* output, int32_t outputLength, const uint8_t* input, int32_t inputLength);

// Decodes Base64, skipping every character outside the alphabet; the first "=" ends the data.
// Capacity 0: returns the bytes the text decodes to. Otherwise the count decoded. 0 or less = failure, also
// for a text longer than a 32-bit length.
int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::string_view input);

// The same decoder on UTF-16 text, so that a body need not be narrowed into a copy first: the same rules and
// results as on the text's single-byte form, where every unit outside ASCII is a character the decoder skips.
int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::u16string_view input);

} // namespace basVeltrix
