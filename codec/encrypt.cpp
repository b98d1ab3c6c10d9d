// SPDX-License-Identifier: MIT
#include "codec/basHushfold.h"
#include "codec/code_page.h"
#include "codec/format.h"
#include "codec/huge_pages.h"
#include "codec/wipe.h"
#include "cryptolib/basVeltrix.h"
#include "secret/wipe.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace basHushfold {

namespace {

constexpr size_t int32Max = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// The working buffers of one encryption. Whatever way the call leaves, they are wiped in this order over the
// length each one used; a buffer not yet made is skipped.
struct EncryptBuffers {
    Bytes plaintext;
    Bytes compressed;
    Bytes padding;
    Bytes plainBlock;
    Bytes key;
    Bytes message;
    Bytes salt; // not among the wiped: its release wipes it all the same
    std::string base64;
    std::string armour;

    ~EncryptBuffers() {
        Wipe(plaintext);
        Wipe(compressed);
        Wipe(padding);
        Wipe(plainBlock);
        Wipe(key);
        Wipe(message);
        Wipe(base64);
        Wipe(armour);
    }
};

// 8 bytes of P, 7 random blocks, 8 fill bytes: 72.
constexpr int32_t maxPadding = format::paddingMarkLength + format::cipherBlockLength * (format::maxRandomBlocks + 1);
constexpr size_t compressorOverrun = 4096; // far more than the compressor's word-at-a-time writes can reach

// The result, widened from the ASCII armour in stretches (a text sized up front would be zero-filled first);
// a large one is taken in huge pages.
std::u16string Widened(const std::string& armour) {
    std::u16string text;
    text.reserve(armour.size());
    AdviseHugePages(text.data(), armour.size() * sizeof(char16_t));
    char16_t stretch[4096];
    for (size_t at = 0; at < armour.size(); at += std::size(stretch)) {
        const size_t n = std::min(std::size(stretch), armour.size() - at);
        for (size_t i = 0; i < n; ++i)
            stretch[i] = static_cast<unsigned char>(armour[at + i]);
        text.append(stretch, n);
    }
    secret::Wipe(stretch, sizeof stretch);
    return text;
}

// The longest armour that a compressed length of at most bound can give: the most padding, the header, the
// Base64 text in lines of 60, the two armour lines, every line with its break. It is longer than each length
// it is made from (C, L, M, the Base64 text), so where it fits in 32 bits, all of them do.
int64_t LongestArmour(int32_t bound) {
    using namespace format;
    const int64_t l = int64_t{bound} + blockOverhead + maxPadding;
    const int64_t m = headerLength + l;
    const int64_t base64 = (m + 2) / 3 * 4;
    const int64_t lines = (base64 + lineLength - 1) / lineLength;
    return static_cast<int64_t>(beginLine.size() + endLine.size()) + base64 +
           (lines + 2) * static_cast<int64_t>(lineEnd.size());
}

std::string Armour(const std::string& base64) {
    using namespace format;
    const size_t lines = (base64.size() + lineLength - 1) / lineLength;
    std::string armour;
    armour.reserve(beginLine.size() + endLine.size() + base64.size() + (lines + 2) * lineEnd.size());
    armour.append(beginLine).append(lineEnd);
    for (size_t s = 0; s < base64.size(); s += lineLength)
        armour.append(base64, s, lineLength).append(lineEnd);
    armour.append(endLine).append(lineEnd);
    return armour;
}

std::u16string Encrypt(std::u16string_view plaintextText, std::u16string_view password) {
    using namespace format;
    if (plaintextText.empty())
        return {};
    EncryptBuffers b;

    if (!BytesFromText(plaintextText, b.plaintext) || b.plaintext.size() > int32Max)
        return {};
    const auto n = static_cast<int32_t>(b.plaintext.size());

    uint8_t scratch = 0;
    const int32_t q = basVeltrix::ZLIB_Deflate(&scratch, 0, b.plaintext.data(), n);
    if (q <= 0)
        return {};
    // Every length the message could take must fit the format's and the library's 32-bit integers; a text
    // that could make a longer one is refused now, before it is compressed.
    if (LongestArmour(q) > int64_t{int32Max})
        return {};
    const int32_t crc = Crc24(b.plaintext);
    b.compressed = Bytes::Allocate(static_cast<size_t>(q));
    if (b.compressed.empty())
        return {};
    const int32_t c = basVeltrix::ZLIB_Deflate(b.compressed.data(), q, b.plaintext.data(), n);
    if (c <= 0 || c > q)
        return {};
    b.compressed.Truncate(static_cast<size_t>(c));
    // The compressor writes its stream in order, and at most a few bytes past its end; the rest of the room, up
    // to the bound (several times C on prose: the compression counter of bench/codec_bench), is left untouched
    // by the release too.
    b.compressed.MarkUnwrittenFrom(static_cast<size_t>(c) + compressorOverrun);

    const int32_t r = basVeltrix::RNG_Long(0, maxRandomBlocks, "");
    if (r < 0 || r > maxRandomBlocks)
        return {};
    // C is at most the bound: every length from it fits.
    const int32_t f = cipherBlockLength - (c + blockOverhead) % cipherBlockLength;
    const int32_t p = paddingMarkLength + cipherBlockLength * r + f;
    b.padding = Bytes::Allocate(static_cast<size_t>(p));
    if (b.padding.empty())
        return {};
    basVeltrix::RNG_NonceData(b.padding.data(), p);
    std::memset(b.padding.data(), p, paddingMarkLength);
    std::memset(b.padding.data() + p - f, p, static_cast<size_t>(f));

    const int32_t l = c + blockOverhead + p;
    b.plainBlock = Bytes::Allocate(static_cast<size_t>(l));
    if (b.plainBlock.empty())
        return {};
    uint8_t* at = b.plainBlock.data();
    *at++ = markerByte;
    *at++ = kindByte;
    for (const int32_t field : {c, n}) {
        const auto bytes = LongToBytes(field);
        at = std::copy(bytes.begin(), bytes.end(), at);
    }
    at = std::copy_n(b.compressed.data(), c, at);
    const auto crcBytes = LongToBytes(crc);
    at = std::copy(crcBytes.begin() + 1, crcBytes.end(), at);
    std::copy_n(b.padding.data(), p, at);

    b.salt = Bytes::Allocate(saltLength, Bytes::Kind::Secret);
    if (b.salt.empty())
        return {};
    uint8_t* salt = b.salt.data();
    basVeltrix::RNG_NonceData(salt, saltLength);
    b.key = DeriveKey(password, b.salt, saltLength, iterationCount);
    if (b.key.empty())
        return {};
    const auto k = static_cast<int32_t>(b.key.size());
    if (basVeltrix::BLF_BytesMode(b.plainBlock.data(), b.plainBlock.data(), l, b.key.data(), k, encrypt, cipherMode,
                                  salt) != 0)
        return {};

    b.message = Bytes::Allocate(static_cast<size_t>(l) + headerLength);
    if (b.message.empty())
        return {};
    uint8_t* m = b.message.data();
    *m++ = signature0;
    *m++ = signature1;
    *m++ = versionByte;
    *m++ = zeroByte;
    m = std::copy_n(salt, saltLength, m);
    std::copy_n(b.plainBlock.data(), l, m);

    b.base64 = Base64FromBytes(b.message);
    Wipe(b.message);
    if (b.base64.empty())
        return {};

    b.armour = Armour(b.base64);
    return Widened(b.armour);
}

} // namespace

std::u16string EncryptText(std::u16string_view plaintext, std::u16string_view password) {
    try {
        return Encrypt(plaintext, password);
    } catch (...) { // out of memory while building a text: the buffers are wiped on the way out
        return {};
    }
}

} // namespace basHushfold
