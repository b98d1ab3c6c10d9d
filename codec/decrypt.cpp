// SPDX-License-Identifier: MIT
#include "codec/basHushfold.h"
#include "codec/base64.h"
#include "codec/code_page.h"
#include "codec/format.h"
#include "codec/wipe.h"
#include "cryptolib/basVeltrix.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

namespace basHushfold {

namespace {

// Deflate expands at most 1032 to 1, so a larger uncompressed length cannot be the inflation of the data.
constexpr int64_t maxInflationRatio = 1032;

// The working buffers of one decryption, wiped in this order over their lengths on every way out; a buffer
// that holds nothing is skipped. The block is decrypted in place inside the message, and the compressed data
// is inflated from where it lies in the block: no copy of either is made, and each is wiped as a buffer of its
// own all the same.
struct DecryptBuffers {
    Bytes message;
    Bytes key;
    Bytes salt; // not among the wiped: its release wipes it all the same
    std::span<uint8_t> block;
    std::span<uint8_t> compressed;
    Bytes output;

    ~DecryptBuffers() {
        Wipe(message);
        Wipe(key);
        WipeData(block.data(), block.size());
        WipeData(compressed.data(), compressed.size());
        Wipe(output);
    }
};

// The first c in text at or after from, or npos. A run is looked at whole first, in a loop of vector lanes: the
// body and the text around the armour can be megabytes without a dash.
size_t FindUnit(std::u16string_view text, char16_t c, size_t from) {
    constexpr size_t run = 64;
    const char16_t* in = text.data();
    for (size_t at = from; at < text.size(); at += run) {
        const size_t n = std::min(run, text.size() - at);
        uint16_t seen = 0;
        for (size_t i = 0; i < n; ++i)
            seen |= in[at + i] == c;
        if (seen)
            return at + static_cast<size_t>(std::find(in + at, in + at + n, c) - (in + at));
    }
    return std::u16string_view::npos;
}

// text.find(pattern, from), the same answer by the faster search for the pattern's first character.
size_t Find(std::u16string_view text, std::u16string_view pattern, size_t from = 0) {
    for (size_t at = FindUnit(text, pattern[0], from); at != std::u16string_view::npos;
         at = FindUnit(text, pattern[0], at + 1))
        if (text.substr(at).starts_with(pattern))
            return at;
    return std::u16string_view::npos;
}

// The text between the BEGIN line and the END line of the first armour, or nothing when there is none.
std::optional<std::u16string_view> FindBody(std::u16string_view text) {
    const size_t prefix = Find(text, format::beginPrefixText);
    if (prefix == std::u16string_view::npos)
        return std::nullopt;
    size_t pos = FindUnit(text, u'-', prefix + format::beginPrefixText.size());
    if (pos == std::u16string_view::npos)
        return std::nullopt;
    // The closing dashes of the BEGIN line; a BEGIN line may carry further words before them.
    const size_t last = text.size() - 1;
    while (pos < last && text[pos] == u'-')
        ++pos;
    if (pos == last)
        return std::nullopt;
    const size_t end = Find(text, format::endLineText, pos);
    if (end == std::u16string_view::npos)
        return std::nullopt;
    return text.substr(pos, end - pos);
}

std::u16string Decrypt(std::u16string_view armouredText, std::u16string_view password, int32_t maxLength,
                       int32_t* statedLength) {
    using namespace format;
    if (armouredText.empty())
        return {};
    const std::optional<std::u16string_view> body = FindBody(armouredText);
    // The decoder takes a text of 32-bit length; a longer body is refused before it is read. The writer never
    // makes one, and a short armour inside a longer text is found and read all the same.
    if (!body || body->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return {};
    DecryptBuffers b;
    b.message = BytesFromBase64(*body);
    if (b.message.empty())
        return {};
    const Bytes& msg = b.message;
    const auto m = static_cast<int32_t>(msg.size()); // at most the decoder's 32-bit size

    if (!(msg[0] == signature0 && m >= 15 && msg[1] == signature1 && msg[3] == zeroByte))
        return {};
    if (msg[2] != versionByte)
        return {};

    b.salt = Bytes::CopyOf(msg.span().subspan(4, saltLength), Bytes::Kind::Secret);
    if (b.salt.empty())
        return {};
    const uint8_t* salt = b.salt.data();
    b.key = DeriveKey(password, b.salt, saltLength, iterationCount);
    if (b.key.empty())
        return {};
    const int32_t l = m - headerLength;
    b.block = b.message.span().subspan(headerLength);
    if (basVeltrix::BLF_BytesMode(b.block.data(), b.block.data(), l, b.key.data(),
                                  static_cast<int32_t>(b.key.size()), decrypt, cipherMode, salt) != 0)
        return {};
    const std::span<const uint8_t> block = b.block;

    if (block[0] != markerByte || block[1] != kindByte)
        return {};
    if (l < lengthFieldsEnd)
        return {};
    const int32_t c = BytesToLong(block[2], block[3], block[4], block[5]);
    const int32_t n = BytesToLong(block[6], block[7], block[8], block[9]);
    if (c < 0 || n < 0 || c > l)
        return {};
    const int32_t p = block[l - 1];
    if (int64_t{l} != int64_t{lengthFieldsEnd} + c + 3 + p)
        return {};
    const int32_t padding = l - p;
    if (p < 8)
        return {};
    for (int32_t i = 0; i < 8; ++i)
        if (block[padding + i] != p)
            return {};
    const int32_t storedCrc = BytesToLong(0, block[padding - 3], block[padding - 2], block[padding - 1]);
    if (c == 0 || n == 0)
        return {};

    if (n > maxInflationRatio * c)
        return {};
    if (n > maxLength) {
        if (statedLength)
            *statedLength = n;
        return {};
    }
    b.output = Bytes::Allocate(static_cast<size_t>(n));
    if (b.output.empty())
        return {};
    b.compressed = b.block.subspan(lengthFieldsEnd, static_cast<size_t>(c));

    if (basVeltrix::ZLIB_Inflate(b.output.data(), n, b.compressed.data(), c) < 0)
        return {};
    if (Crc24(b.output) != storedCrc)
        return {};
    return TextFromBytes(b.output);
}

} // namespace

std::u16string DecryptText(std::u16string_view armouredText, std::u16string_view password, int32_t maxLength,
                           int32_t* statedLength) {
    try {
        return Decrypt(armouredText, password, maxLength, statedLength);
    } catch (...) { // out of memory while building a text: the buffers are wiped on the way out
        return {};
    }
}

std::u16string DecryptText(std::u16string_view armouredText, std::u16string_view password) {
    return DecryptText(armouredText, password, std::numeric_limits<int32_t>::max());
}

} // namespace basHushfold
