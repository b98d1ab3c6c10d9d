// SPDX-License-Identifier: MIT
#pragma once
// The constants of the message format that the writer and the reader share.

#include <cstdint>
#include <string_view>

namespace basHushfold::format {

constexpr uint8_t signature0 = 0x48; // "H"
constexpr uint8_t signature1 = 0x55; // "U"
constexpr uint8_t versionByte = 0xFC;
constexpr uint8_t zeroByte = 0x00;
constexpr int32_t saltLength = 8;
constexpr int32_t iterationCount = 1024;
constexpr int32_t keyLength = 16;
constexpr int32_t headerLength = 12;
constexpr uint8_t markerByte = 0x5A; // "Z"
constexpr uint8_t kindByte = 0x04;
constexpr int32_t blockOverhead = 13; // marker, kind, two lengths, CRC-24
constexpr int32_t lengthFieldsEnd = 10;
constexpr size_t lineLength = 60;
constexpr std::string_view beginLine = "-----BEGIN HUSHFOLD-----";
constexpr std::string_view endLine = "-----END HUSHFOLD-----";
// What the reader searches for in the pasted text.
constexpr std::u16string_view beginPrefixText = u"-----BEGIN HUSHFOLD";
constexpr std::u16string_view endLineText = u"-----END HUSHFOLD-----";
constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view cipherMode = "CBC";
constexpr int32_t encrypt = -1;
constexpr int32_t decrypt = 0;

} // namespace basHushfold::format
