// SPDX-License-Identifier: MIT
#pragma once
// The message format, stated once for the writer and the reader.
//
// Armour: the BEGIN line, the Base64 text of the binary message in lines of 60 characters, the END line, each
// line ended by CR LF. The reader takes the first "-----BEGIN HUSHFOLD" of a pasted text, then the first dash
// behind it and the run of dashes there (so a BEGIN line may carry further words); the body runs from behind
// that run to the first END line, and every character in it outside the Base64 alphabet is skipped.
//
// Binary message, M bytes: the signature "HU", the version byte 0xFC, a zero byte, the 8-byte salt, then the
// block of L = M - 12 bytes: the plain block in Blowfish-CBC under the key derived from the password and the
// salt (1024 rounds), with the salt as IV.
//
// Plain block, L bytes: the marker "Z", the kind byte 4, the compressed length C and the text's byte count N
// (32-bit signed, most significant byte first), C bytes of zlib stream, the CRC-24 of the N text bytes (3
// bytes), then P bytes of padding, P being the block's last byte. The padding's first 8 bytes equal P; after
// them come 0 to 7 random blocks of 8 bytes and the fill bytes (each P) that make L a multiple of 8, so the
// writer's P runs from 9 to 72. Nothing of the padding behind its first 8 bytes is examined.
//
// The reader refuses, in this order, and each rule broken is a Refusal of its own:
//   emptyText, noBeginLine, noDashBehindBegin, dashesReachEnd, noEndLine: no armour can be found;
//   bodyTooLong: a body of 2^31 characters or more (the decoder's lengths are 32-bit);
//   bodyDecodesToNothing: the body gives no bytes (or no memory is left for them);
//   badSignature: byte 0 is not "H", or byte 1 not "U"; messageTooShort: M below 15; nonZeroByte: byte 3 is
//     not 0 (tested in the order byte 0, M, byte 1, byte 3);
//   wrongVersion: byte 2 is not 0xFC;
//   keyNotDerived: the password has a character the code page lacks, or is too long, or no memory is left;
//   cipherFailed: the block cannot be decrypted (L not a multiple of 8, among others);
//   wrongMarker, wrongKind: plain-block byte 0 is not "Z", byte 1 is not 4;
//   blockTooShort: L below 10, no room for the two lengths;
//   negativeCompressedLength, negativeTextLength, compressedBeyondBlock: C below 0, N below 0, C above L;
//   lengthsDisagree: L is not 10 + C + 3 + P;
//   paddingTooShort: P below 8; paddingMarkWrong: one of the padding's first 8 bytes is not P;
//   compressedLengthZero, textLengthZero: C is 0, N is 0;
//   textBeyondInflation: N above 1032 times C, more than any zlib stream of C bytes inflates to;
//   textBeyondLimit: N above the caller's limit;
//   outOfMemory: no memory for the text;
//   inflationFailed: the C bytes are not a zlib stream of at most N bytes;
//   checksumMismatch: the CRC-24 of all N output bytes (those the stream left unwritten are 0) differs;
//   textNotConverted: the bytes cannot be read through the code page.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace basHushfold::format {

constexpr std::string_view beginLine = "-----BEGIN HUSHFOLD-----";
constexpr std::string_view endLine = "-----END HUSHFOLD-----";
constexpr std::string_view lineEnd = "\r\n";
constexpr size_t lineLength = 60;
// What the reader searches for in the pasted text.
constexpr std::u16string_view beginPrefixText = u"-----BEGIN HUSHFOLD";
constexpr std::u16string_view endLineText = u"-----END HUSHFOLD-----";

// The binary message.
constexpr uint8_t signature0 = 0x48; // "H"
constexpr uint8_t signature1 = 0x55; // "U"
constexpr uint8_t versionByte = 0xFC;
constexpr uint8_t zeroByte = 0x00;
constexpr int32_t saltOffset = 4;
constexpr int32_t saltLength = 8;
constexpr int32_t headerLength = 12;
constexpr int32_t minMessageLength = 15;

// The key and the cipher.
constexpr int32_t iterationCount = 1024;
constexpr int32_t keyLength = 16;
constexpr std::string_view cipherMode = "CBC";
constexpr int32_t cipherBlockLength = 8;
constexpr int32_t encrypt = -1;
constexpr int32_t decrypt = 0;

// The plain block.
constexpr uint8_t markerByte = 0x5A; // "Z"
constexpr uint8_t kindByte = 0x04;
constexpr int32_t compressedLengthOffset = 2;
constexpr int32_t textLengthOffset = 6;
constexpr int32_t lengthFieldsEnd = 10;
constexpr int32_t crcLength = 3;
constexpr int32_t blockOverhead = lengthFieldsEnd + crcLength; // marker, kind, two lengths, CRC-24
constexpr int32_t paddingMarkLength = 8;                       // the padding's leading bytes, each equal to P
constexpr int32_t maxRandomBlocks = 7;
// Deflate expands at most 1032 to 1, so a larger N cannot be the inflation of C bytes.
constexpr int64_t maxInflationRatio = 1032;

enum class Refusal {
    none, // the text came back
    emptyText,
    noBeginLine,
    noDashBehindBegin,
    dashesReachEnd,
    noEndLine,
    bodyTooLong,
    bodyDecodesToNothing,
    badSignature,
    messageTooShort,
    nonZeroByte,
    wrongVersion,
    keyNotDerived,
    cipherFailed,
    wrongMarker,
    wrongKind,
    blockTooShort,
    negativeCompressedLength,
    negativeTextLength,
    compressedBeyondBlock,
    lengthsDisagree,
    paddingTooShort,
    paddingMarkWrong,
    compressedLengthZero,
    textLengthZero,
    textBeyondInflation,
    textBeyondLimit,
    outOfMemory,
    inflationFailed,
    checksumMismatch,
    textNotConverted,
};
constexpr size_t refusalCount = static_cast<size_t>(Refusal::textNotConverted) + 1;

constexpr std::string_view RefusalName(Refusal refusal) {
    switch (refusal) {
    case Refusal::none: return "none";
    case Refusal::emptyText: return "emptyText";
    case Refusal::noBeginLine: return "noBeginLine";
    case Refusal::noDashBehindBegin: return "noDashBehindBegin";
    case Refusal::dashesReachEnd: return "dashesReachEnd";
    case Refusal::noEndLine: return "noEndLine";
    case Refusal::bodyTooLong: return "bodyTooLong";
    case Refusal::bodyDecodesToNothing: return "bodyDecodesToNothing";
    case Refusal::badSignature: return "badSignature";
    case Refusal::messageTooShort: return "messageTooShort";
    case Refusal::nonZeroByte: return "nonZeroByte";
    case Refusal::wrongVersion: return "wrongVersion";
    case Refusal::keyNotDerived: return "keyNotDerived";
    case Refusal::cipherFailed: return "cipherFailed";
    case Refusal::wrongMarker: return "wrongMarker";
    case Refusal::wrongKind: return "wrongKind";
    case Refusal::blockTooShort: return "blockTooShort";
    case Refusal::negativeCompressedLength: return "negativeCompressedLength";
    case Refusal::negativeTextLength: return "negativeTextLength";
    case Refusal::compressedBeyondBlock: return "compressedBeyondBlock";
    case Refusal::lengthsDisagree: return "lengthsDisagree";
    case Refusal::paddingTooShort: return "paddingTooShort";
    case Refusal::paddingMarkWrong: return "paddingMarkWrong";
    case Refusal::compressedLengthZero: return "compressedLengthZero";
    case Refusal::textLengthZero: return "textLengthZero";
    case Refusal::textBeyondInflation: return "textBeyondInflation";
    case Refusal::textBeyondLimit: return "textBeyondLimit";
    case Refusal::outOfMemory: return "outOfMemory";
    case Refusal::inflationFailed: return "inflationFailed";
    case Refusal::checksumMismatch: return "checksumMismatch";
    case Refusal::textNotConverted: return "textNotConverted";
    }
    return "unknown";
}

} // namespace basHushfold::format
