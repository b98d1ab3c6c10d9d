// SPDX-License-Identifier: MIT
#include "codec/decrypt.h"
#include "codec/basHushfold.h"
#include "codec/base64.h"
#include "codec/code_page.h"
#include "codec/format.h"
#include "codec/wipe.h"
#include "cryptolib/basVeltrix.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

namespace basHushfold {

namespace {

using format::Refusal;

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

// The text between the BEGIN line and the END line of the first armour, or the rule that finds none.
Refusal FindBody(std::u16string_view text, std::u16string_view& body) {
    const size_t prefix = Find(text, format::beginPrefixText);
    if (prefix == std::u16string_view::npos)
        return Refusal::noBeginLine;
    size_t pos = FindUnit(text, u'-', prefix + format::beginPrefixText.size());
    if (pos == std::u16string_view::npos)
        return Refusal::noDashBehindBegin;
    // The closing dashes of the BEGIN line; a BEGIN line may carry further words before them.
    const size_t last = text.size() - 1;
    while (pos < last && text[pos] == u'-')
        ++pos;
    if (pos == last)
        return Refusal::dashesReachEnd;
    const size_t end = Find(text, format::endLineText, pos);
    if (end == std::u16string_view::npos)
        return Refusal::noEndLine;
    body = text.substr(pos, end - pos);
    return Refusal::none;
}

// Each check returns its own refusal; the buffers are wiped on every way out.
Decryption Decrypt(std::u16string_view armouredText, std::u16string_view password, int32_t maxLength,
                   int32_t* statedLength) {
    using namespace format;
    if (armouredText.empty())
        return {{}, Refusal::emptyText};
    std::u16string_view body;
    if (const Refusal refusal = FindBody(armouredText, body); refusal != Refusal::none)
        return {{}, refusal};
    // The decoder takes a text of 32-bit length; a longer body is refused before it is read. The writer never
    // makes one, and a short armour inside a longer text is found and read all the same.
    if (body.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return {{}, Refusal::bodyTooLong};
    DecryptBuffers b;
    b.message = BytesFromBase64(body);
    if (b.message.empty())
        return {{}, Refusal::bodyDecodesToNothing};
    const Bytes& msg = b.message;
    const auto m = static_cast<int32_t>(msg.size()); // at most the decoder's 32-bit size

    if (msg[0] != signature0)
        return {{}, Refusal::badSignature};
    if (m < minMessageLength)
        return {{}, Refusal::messageTooShort};
    if (msg[1] != signature1)
        return {{}, Refusal::badSignature};
    if (msg[3] != zeroByte)
        return {{}, Refusal::nonZeroByte};
    if (msg[2] != versionByte)
        return {{}, Refusal::wrongVersion};

    b.salt = Bytes::CopyOf(msg.span().subspan(saltOffset, saltLength), Bytes::Kind::Secret);
    if (b.salt.empty())
        return {{}, Refusal::outOfMemory};
    const uint8_t* salt = b.salt.data();
    b.key = DeriveKey(password, b.salt, saltLength, iterationCount);
    if (b.key.empty())
        return {{}, Refusal::keyNotDerived};
    const int32_t l = m - headerLength;
    b.block = b.message.span().subspan(headerLength);
    if (basVeltrix::BLF_BytesMode(b.block.data(), b.block.data(), l, b.key.data(), static_cast<int32_t>(b.key.size()),
                                  decrypt, cipherMode, salt) != 0)
        return {{}, Refusal::cipherFailed};
    const std::span<const uint8_t> block = b.block;

    if (block[0] != markerByte)
        return {{}, Refusal::wrongMarker};
    if (block[1] != kindByte)
        return {{}, Refusal::wrongKind};
    if (l < lengthFieldsEnd)
        return {{}, Refusal::blockTooShort};
    const uint8_t* cField = block.data() + compressedLengthOffset;
    const uint8_t* nField = block.data() + textLengthOffset;
    const int32_t c = BytesToLong(cField[0], cField[1], cField[2], cField[3]);
    const int32_t n = BytesToLong(nField[0], nField[1], nField[2], nField[3]);
    if (c < 0)
        return {{}, Refusal::negativeCompressedLength};
    if (n < 0)
        return {{}, Refusal::negativeTextLength};
    if (c > l)
        return {{}, Refusal::compressedBeyondBlock};
    const int32_t p = block[l - 1];
    if (int64_t{l} != int64_t{lengthFieldsEnd} + c + crcLength + p)
        return {{}, Refusal::lengthsDisagree};
    const int32_t padding = l - p;
    if (p < paddingMarkLength)
        return {{}, Refusal::paddingTooShort};
    for (int32_t i = 0; i < paddingMarkLength; ++i)
        if (block[padding + i] != p)
            return {{}, Refusal::paddingMarkWrong};
    const uint8_t* crcField = block.data() + padding - crcLength;
    const int32_t storedCrc = BytesToLong(0, crcField[0], crcField[1], crcField[2]);
    if (c == 0)
        return {{}, Refusal::compressedLengthZero};
    if (n == 0)
        return {{}, Refusal::textLengthZero};

    if (n > maxInflationRatio * c)
        return {{}, Refusal::textBeyondInflation};
    if (n > maxLength) {
        if (statedLength)
            *statedLength = n;
        return {{}, Refusal::textBeyondLimit};
    }
    b.output = Bytes::Allocate(static_cast<size_t>(n));
    if (b.output.empty())
        return {{}, Refusal::outOfMemory};
    b.compressed = b.block.subspan(lengthFieldsEnd, static_cast<size_t>(c));

    if (basVeltrix::ZLIB_Inflate(b.output.data(), n, b.compressed.data(), c) < 0)
        return {{}, Refusal::inflationFailed};
    if (Crc24(b.output) != storedCrc)
        return {{}, Refusal::checksumMismatch};
    Decryption read{TextFromBytes(b.output), Refusal::none};
    if (read.text.empty())
        read.refusal = Refusal::textNotConverted;
    return read;
}

} // namespace

Decryption DecryptMessage(std::u16string_view armouredText, std::u16string_view password, int32_t maxLength,
                          int32_t* statedLength) {
    try {
        return Decrypt(armouredText, password, maxLength, statedLength);
    } catch (...) { // out of memory while building a text: the buffers are wiped on the way out
        return {{}, format::Refusal::outOfMemory};
    }
}

std::u16string DecryptText(std::u16string_view armouredText, std::u16string_view password, int32_t maxLength,
                           int32_t* statedLength) {
    return DecryptMessage(armouredText, password, maxLength, statedLength).text;
}

std::u16string DecryptText(std::u16string_view armouredText, std::u16string_view password) {
    return DecryptText(armouredText, password, std::numeric_limits<int32_t>::max());
}

} // namespace basHushfold
