// SPDX-License-Identifier: MIT
// libFuzzer target over the decryptor.
//
// The first input byte chooses how the rest is read:
//   even: an armoured text and a password. The next byte is the password length k, the k bytes after it the
//         password and the remaining bytes the text, one character per byte (Latin-1), or, when bit 1 of the
//         first byte is set, two bytes per character (UTF-16, little-endian).
//   odd:  a plain block. It is sealed under a fixed password and salt and armoured, so that the fuzzer
//         reaches the checks behind the cipher; the result is then compared with an independent reading of
//         the block, and any difference is a finding.
// Every input is read by the reader that also tells which rule refused it; how often each rule refused is
// printed when the run ends.
#include "codec/basHushfold.h"
#include "codec/code_page.h"
#include "codec/decrypt.h"
#include "cryptolib/basVeltrix.h"
#include "tests/support/crafted_message.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr char16_t blockPassword[] = u"lanterns";
constexpr std::array<uint8_t, 8> blockSalt{0x3C, 0x91, 0x07, 0xE2, 0x5D, 0xA8, 0x14, 0x6F};

[[noreturn]] void Finding() { __builtin_trap(); }

using basHushfold::format::Refusal;

std::array<uint64_t, basHushfold::format::refusalCount> refusals{};

void PrintRefusals() {
    std::fprintf(stderr, "refusals of the run (none: the text came back):\n");
    for (size_t r = 0; r < refusals.size(); ++r) {
        const std::string_view name = basHushfold::format::RefusalName(static_cast<Refusal>(r));
        std::fprintf(stderr, "  %-26.*s %llu\n", static_cast<int>(name.size()), name.data(),
                     static_cast<unsigned long long>(refusals[r]));
    }
}

// The text, counting the rule that refused it; a refusal with a text, or a text without one, is a finding.
std::u16string Decrypted(std::u16string_view text, std::u16string_view password) {
    basHushfold::Decryption read = basHushfold::DecryptMessage(text, password, INT32_MAX);
    if (read.text.empty() != (read.refusal != Refusal::none))
        Finding();
    ++refusals[static_cast<size_t>(read.refusal)];
    return std::move(read.text);
}

std::u16string Latin1Text(const uint8_t* data, size_t size) { return {data, data + size}; }

std::u16string Utf16Text(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return text;
}

const basHushfold::Bytes& BlockKey() {
    static const basHushfold::Bytes key = basHushfold::DeriveKey(blockPassword, blockSalt, 8, 1024);
    return key;
}

std::u16string ArmourOfBlock(const uint8_t* block, size_t l) {
    std::vector<uint8_t> message{0x48, 0x55, 0xFC, 0x00};
    message.insert(message.end(), blockSalt.begin(), blockSalt.end());
    message.insert(message.end(), block, block + l);
    // A block the cipher cannot take goes in as it is; the reader must refuse it.
    if (l > 0 && l % 8 == 0 &&
        basVeltrix::BLF_BytesMode(message.data() + 12, message.data() + 12, static_cast<int32_t>(l), BlockKey().data(),
                                  16, -1, "CBC", blockSalt.data()) != 0)
        Finding();
    return crafted::Armour(message);
}

int32_t Long(const uint8_t* b) { return static_cast<int32_t>(uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3]); }

// What the reader must make of a plain block: the text, or the empty text when any check fails.
std::u16string ExpectedOfBlock(const uint8_t* b, size_t size) {
    if (size % 8 != 0 || size < 10 || b[0] != 0x5A || b[1] != 0x04)
        return {};
    const int64_t l = static_cast<int64_t>(size);
    const int64_t c = Long(b + 2);
    const int64_t n = Long(b + 6);
    const int64_t p = b[l - 1];
    if (c <= 0 || n <= 0 || l != 13 + c + p || p < 8)
        return {};
    for (int64_t i = l - p; i < l - p + 8; ++i)
        if (b[i] != p)
            return {};
    if (n > 1032 * c)
        return {};
    std::vector<uint8_t> output(static_cast<size_t>(n), 0);
    if (basVeltrix::ZLIB_Inflate(output.data(), static_cast<int32_t>(n), b + 10, static_cast<int32_t>(c)) < 0)
        return {};
    const int32_t stored = b[l - p - 3] << 16 | b[l - p - 2] << 8 | b[l - p - 1];
    if (basHushfold::Crc24(output) != stored)
        return {};
    return basHushfold::TextFromBytes(output);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(PrintRefusals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode & 1) {
        const std::u16string result = Decrypted(ArmourOfBlock(data, size), blockPassword);
        if (result != ExpectedOfBlock(data, size))
            Finding();
        return 0;
    }
    if (size < 1)
        return 0;
    const size_t k = std::min<size_t>(data[0], size - 1);
    const std::u16string password = Latin1Text(data + 1, k);
    data += 1 + k;
    size -= 1 + k;
    const std::u16string text = mode & 2 ? Utf16Text(data, size) : Latin1Text(data, size);
    (void)Decrypted(text, password);
    return 0;
}
