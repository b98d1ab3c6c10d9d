// SPDX-License-Identifier: MIT
#include "tests/support/crafted_message.h"

#include "codec/basHushfold.h"
#include "cryptolib/basVeltrix.h"

#include <algorithm>
#include <stdexcept>

namespace crafted {

namespace {
// Builds a message in stages: the plaintext is deflated, framed with its lengths, checksum and
// padding, encrypted behind a 12-byte header, then written as Base64 between these two lines.
// ArmouredMessage runs the whole chain, while a test can stop between stages to alter a field.
// BinaryOf goes the other way, from armour back to the still encrypted bytes. Failures of the
// library calls made here are thrown as exceptions, so a test does not go on with a half-made
// message.
constexpr std::u16string_view beginLine = u"-----BEGIN HUSHFOLD-----";
constexpr std::u16string_view endLine = u"-----END HUSHFOLD-----";

void Append(ByteVector& out, int32_t value) {
    const auto bytes = basHushfold::LongToBytes(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
}
} // namespace

ByteVector PlainBlock::Bytes() const {
    ByteVector out{marker, kind};
    Append(out, c);
    Append(out, n);
    out.insert(out.end(), data.begin(), data.end());
    const auto crcBytes = basHushfold::LongToBytes(crc);
    // The checksum has 24 bits, so the first of the four bytes is left out. That makes the fixed
    // fields 2 + 4 + 4 + 3 = 13 bytes, the 13 that PaddingFor counts.
    out.insert(out.end(), crcBytes.begin() + 1, crcBytes.end());
    out.insert(out.end(), padding.begin(), padding.end());
    return out;
}

ByteVector PaddingFor(int32_t c, int randomBlocks) {
    // f is 1 to 8, never 0. For c = 20, 33 % 8 is 1, so f is 7 and p is 15 without random blocks:
    // 13 + 20 + 15 = 48.
    const int f = 8 - (c + 13) % 8;
    const int p = f + 8 * (randomBlocks + 1);
    if (randomBlocks < 0 || p > 255)
        throw std::invalid_argument("padding longer than one byte can state");
    ByteVector padding(static_cast<size_t>(p), static_cast<uint8_t>(p));
    // Only the middle is overwritten: the 8 leading bytes and the last f bytes keep the value p.
    if (randomBlocks > 0)
        basVeltrix::RNG_NonceData(padding.data() + 8, 8 * randomBlocks);
    return padding;
}

ByteVector Deflate(std::span<const uint8_t> bytes) {
    uint8_t scratch = 0;
    const auto n = static_cast<int32_t>(bytes.size());
    // A length of 0 makes this call a size query; scratch merely gives it a valid pointer.
    const int32_t bound = basVeltrix::ZLIB_Deflate(&scratch, 0, bytes.data(), n);
    if (bound <= 0)
        throw std::runtime_error("deflate size query failed");
    ByteVector out(static_cast<size_t>(bound));
    const int32_t c = basVeltrix::ZLIB_Deflate(out.data(), bound, bytes.data(), n);
    if (c <= 0)
        throw std::runtime_error("deflate failed");
    // The query's answer is used as an upper bound, so the vector is cut to what was really
    // written.
    out.resize(static_cast<size_t>(c));
    return out;
}

ByteVector Latin1(std::u16string_view text) {
    ByteVector out;
    for (const char16_t ch : text) {
        // From 0x80 to 0x9F windows-1252 has other characters than Latin-1, so the code unit would
        // not be the right byte.
        if (ch > 0xFF || (ch >= 0x80 && ch < 0xA0))
            throw std::invalid_argument("not a character with the same byte in windows-1252");
        out.push_back(static_cast<uint8_t>(ch));
    }
    return out;
}

PlainBlock BlockFor(std::span<const uint8_t> plaintext, int randomBlocks) {
    PlainBlock b;
    b.data = Deflate(plaintext);
    b.c = static_cast<int32_t>(b.data.size());
    // The length and the checksum are those of the plaintext, whereas c counts the compressed
    // bytes.
    b.n = static_cast<int32_t>(plaintext.size());
    b.crc = basHushfold::Crc24(plaintext);
    b.padding = PaddingFor(b.c, randomBlocks);
    return b;
}

ByteVector Seal(std::span<const uint8_t> plainBlock, std::u16string_view password, const Header& header) {
    ByteVector message(12 + plainBlock.size());
    message[0] = header.signature0;
    message[1] = header.signature1;
    message[2] = header.version;
    message[3] = header.zero;
    std::copy(header.salt.begin(), header.salt.end(), message.begin() + 4);
    std::copy(plainBlock.begin(), plainBlock.end(), message.begin() + 12);
    const auto l = static_cast<int32_t>(plainBlock.size());
    // An empty block or one of, say, 47 bytes skips this and stays in the message unencrypted,
    // without an error.
    if (l > 0 && l % 8 == 0) {
        const basHushfold::Bytes key = basHushfold::DeriveKey(password, header.salt, 8, 1024);
        uint8_t* block = message.data() + 12;
        if (key.size() != 16 ||
            basVeltrix::BLF_BytesMode(block, block, l, key.data(), 16, -1, "CBC", header.salt.data()) != 0)
            throw std::runtime_error("sealing failed");
    }
    return message;
}

std::string Base64(std::span<const uint8_t> bytes) {
    const auto n = static_cast<int32_t>(bytes.size());
    const int32_t q = basVeltrix::CNV_B64StrFromBytes(nullptr, 0, bytes.data(), n);
    if (q <= 0)
        throw std::runtime_error("Base64 size query failed");
    std::string text(static_cast<size_t>(q), '\0');
    const int32_t w = basVeltrix::CNV_B64StrFromBytes(text.data(), q, bytes.data(), n);
    if (w <= 0)
        throw std::runtime_error("Base64 encoding failed");
    text.resize(static_cast<size_t>(w));
    return text;
}

std::u16string Armour(std::span<const uint8_t> binaryMessage, size_t width, std::u16string_view lineEnd) {
    const std::string base64 = Base64(binaryMessage);
    // Base64 throws rather than return an empty string, so width is above 0 from here on and the
    // loop below advances.
    if (width == 0)
        width = base64.size();
    std::u16string out(beginLine);
    out += lineEnd;
    for (size_t at = 0; at < base64.size(); at += width) {
        // The last line may be shorter: 128 characters at width 60 give lines of 60, 60 and 8.
        const std::string line = base64.substr(at, width);
        out.append(line.begin(), line.end());
        out += lineEnd;
    }
    out += endLine;
    out += lineEnd;
    return out;
}

std::u16string ArmouredMessage(std::span<const uint8_t> plaintext, std::u16string_view password, int randomBlocks) {
    return Armour(Seal(BlockFor(plaintext, randomBlocks).Bytes(), password));
}

ByteVector BinaryOf(std::u16string_view armour) {
    const size_t begin = armour.find(beginLine);
    if (begin == std::u16string_view::npos)
        return {};
    const size_t bodyStart = begin + beginLine.size();
    // Searched for from the end of the BEGIN line, so an END line standing earlier in the text is
    // passed over.
    const size_t end = armour.find(endLine, bodyStart);
    if (end == std::u16string_view::npos)
        return {};
    std::string body;
    for (const char16_t ch : armour.substr(bodyStart, end - bodyStart))
        if (ch < 0x80)
            body += static_cast<char>(ch);
    const basHushfold::Bytes bytes = basHushfold::BytesFromBase64(body);
    return ByteVector(bytes.data(), bytes.data() + bytes.size());
}

} // namespace crafted
