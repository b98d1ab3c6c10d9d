// SPDX-License-Identifier: MIT
#pragma once
// The tests' own writer of messages, independent of EncryptText: every field of the plain block and of the
// message header can be set to any value, and the result is sealed under a password and armoured, so a reader
// can be shown exactly the fault it must refuse (or the oddity it must accept).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crafted {

using ByteVector = std::vector<uint8_t>;

// The fields of a plain block, written in order: marker, kind, C, N, compressed data, the low 3 bytes of the
// CRC, padding. C and N are written as given, whatever the data holds.
struct PlainBlock {
    uint8_t marker = 0x5A;
    uint8_t kind = 0x04;
    int32_t c = 0;
    int32_t n = 0;
    ByteVector data;
    int32_t crc = 0;
    ByteVector padding;

    ByteVector Bytes() const;
};

// A block as a correct writer makes it from the plaintext bytes, with `randomBlocks` (0 to 7, or more to reach
// a longer padding than a writer would make) blocks of random bytes in the padding.
PlainBlock BlockFor(std::span<const uint8_t> plaintext, int randomBlocks = 0);

// A padding string of P bytes for compressed data of length c: 8 leading bytes P, then random blocks, then
// fill bytes P, so that 13 + c + P is a multiple of 8. randomBlocks may exceed 7 (P up to 255).
ByteVector PaddingFor(int32_t c, int randomBlocks);

// The zlib stream of the bytes.
ByteVector Deflate(std::span<const uint8_t> bytes);

// Windows-1252 bytes of text made of characters whose code unit is their byte (ASCII, most of Latin-1).
ByteVector Latin1(std::u16string_view text);

struct Header {
    uint8_t signature0 = 0x48;
    uint8_t signature1 = 0x55;
    uint8_t version = 0xFC;
    uint8_t zero = 0x00;
    std::array<uint8_t, 8> salt{0x3C, 0x91, 0x07, 0xE2, 0x5D, 0xA8, 0x14, 0x6F};
};

// Header followed by the block encrypted with Blowfish-CBC under the key DeriveKey makes from password and
// the salt. A block that is not a whole number of 8-byte blocks cannot be encrypted and is appended as it is.
ByteVector Seal(std::span<const uint8_t> plainBlock, std::u16string_view password, const Header& header = {});

// Base64 of the bytes as one line.
std::string Base64(std::span<const uint8_t> bytes);

// BEGIN line, the Base64 text in lines of `width` characters (0: all on one line), END line; each line
// ended by lineEnd.
std::u16string Armour(std::span<const uint8_t> binaryMessage, size_t width = 60, std::u16string_view lineEnd = u"\r\n");

// The armour of a whole correct message of the plaintext bytes under password.
std::u16string ArmouredMessage(std::span<const uint8_t> plaintext, std::u16string_view password, int randomBlocks = 0);

// The binary message of the first armour in text (Base64 between the BEGIN and the END line); empty when
// there is none.
ByteVector BinaryOf(std::u16string_view armour);

} // namespace crafted
