// SPDX-License-Identifier: MIT
#include "tests/support/message_reader.h"

#include "codec/basHushfold.h"
#include "cryptolib/basVeltrix.h"

#include <zlib.h>

namespace reader {

namespace {

// Takes an armoured text apart down to its plaintext and stops at the first relation that fails,
// with the reason in Message::error. Read has ReadBody strip the frame lines and decode the
// Base64, then splits off the salt, derives the key, decrypts in place and checks lengths,
// padding, inflated size and CRC-24. Later steps index on the strength of earlier checks, so the
// order matters. Fields filled before a failure keep their values.
constexpr std::u16string_view begin = u"-----BEGIN HUSHFOLD-----\r\n";
constexpr std::u16string_view end = u"-----END HUSHFOLD-----\r\n";

int Sextet(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict RFC 4648 decoding with "=" padding; false on anything else.
bool DecodeStrict(const std::string& text, std::vector<uint8_t>& out) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted in the last group alone; an earlier "=" reaches Sextet and gives -1.
        // "QQ==" has pads 2: each Q is 16, v becomes 0x410000 and the single byte 0x41 is written.
        const int pads = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        if (pads == 1 && text[i + 2] == '=')
            return false;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const int s = k >= 4 - pads ? 0 : Sextet(static_cast<char16_t>(text[i + k]));
            if (s < 0)
                return false;
            v = v << 6 | static_cast<uint32_t>(s);
        }
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (pads < 2)
            out.push_back(static_cast<uint8_t>(v >> 8));
        if (pads < 1)
            out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

bool ReadBody(std::u16string_view armour, Message& m) {
    if (armour.substr(0, begin.size()) != begin)
        return m.error = "no BEGIN line at the start", false;
    // The size is tested first so that the two frame lines cannot share characters and the substr
    // offset cannot wrap.
    if (armour.size() < begin.size() + end.size() || armour.substr(armour.size() - end.size()) != end)
        return m.error = "no END line with CR LF at the very end", false;
    std::u16string_view body = armour.substr(begin.size(), armour.size() - begin.size() - end.size());
    while (!body.empty()) {
        const size_t eol = body.find(u"\r\n");
        if (eol == std::u16string_view::npos)
            return m.error = "body line without CR LF", false;
        std::string line;
        for (char16_t c : body.substr(0, eol)) {
            if (c > 0x7F)
                return m.error = "non-ASCII character in the body", false;
            line += static_cast<char>(c);
        }
        m.bodyLines.push_back(line);
        m.base64 += line;
        body.remove_prefix(eol + 2);
    }
    // Full lines carry 60 characters, which is 45 bytes. An empty body skips this loop and fails
    // in DecodeStrict, which refuses empty text.
    for (size_t i = 0; i < m.bodyLines.size(); ++i) {
        const size_t len = m.bodyLines[i].size();
        const bool last = i + 1 == m.bodyLines.size();
        if (last ? (len < 1 || len > 60) : len != 60)
            return m.error = "body line " + std::to_string(i) + " has " + std::to_string(len) + " characters", false;
    }
    if (!DecodeStrict(m.base64, m.binary))
        return m.error = "body is not strict Base64", false;
    return true;
}

// Big-endian; the caller makes sure that at + 3 lies inside b.
uint32_t Be(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

} // namespace

uint32_t BitwiseCrc24(const uint8_t* data, size_t n) {
    uint32_t r = 0xB704CE;
    for (size_t i = 0; i < n; ++i) {
        r ^= uint32_t{data[i]} << 16;
        for (int k = 0; k < 8; ++k) {
            // The polynomial includes bit 24, so the XOR clears the bit just shifted there and r
            // stays within 24 bits. Empty input returns the starting value.
            r <<= 1;
            if (r & 0x1000000)
                r ^= 0x1864CFB;
        }
    }
    return r & 0xFFFFFF;
}

Message Read(std::u16string_view armour, const std::vector<uint8_t>& passwordBytes) {
    Message m;
    if (!ReadBody(armour, m))
        return m;
    const std::vector<uint8_t>& b = m.binary;
    const size_t total = b.size();
    // 4 header bytes, 8 of salt and whole 8-byte cipher blocks leave a remainder of 4; 36 bytes
    // means three blocks.
    if (total < 36 || total % 8 != 4)
        return m.error = "binary message of " + std::to_string(total) + " bytes", m;
    if (b[0] != 0x48 || b[1] != 0x55 || b[2] != 0xFC || b[3] != 0x00)
        return m.error = "wrong message header", m;
    if (m.base64.size() != 4 * ((total + 2) / 3))
        return m.error = "Base64 length does not match", m;
    m.salt.assign(b.begin() + 4, b.begin() + 12);
    m.plainBlock.assign(b.begin() + 12, b.end());

    // The password bytes are given in the code page, so the key is derived by MD5 here directly.
    std::vector<uint8_t> round(16 + passwordBytes.size() + 8);
    // The buffer is 16 bytes for the previous digest, then password, then salt. The first hash
    // skips the digest slot; the 1023 after it cover the whole buffer.
    std::copy(passwordBytes.begin(), passwordBytes.end(), round.begin() + 16);
    std::copy(m.salt.begin(), m.salt.end(), round.begin() + 16 + static_cast<long>(passwordBytes.size()));
    uint8_t digest[16];
    basVeltrix::MD5_BytesHash(digest, round.data() + 16, static_cast<int32_t>(round.size() - 16));
    for (int k = 2; k <= 1024; ++k) {
        std::copy(digest, digest + 16, round.begin());
        basVeltrix::MD5_BytesHash(digest, round.data(), static_cast<int32_t>(round.size()));
    }
    std::vector<uint8_t>& block = m.plainBlock;
    const auto l = static_cast<int64_t>(block.size());
    if (basVeltrix::BLF_BytesMode(block.data(), block.data(), static_cast<int32_t>(l), digest, 16, 0, "CBC",
                                  m.salt.data()) != 0)
        return m.error = "cipher refused the block", m;

    if (block[0] != 0x5A || block[1] != 0x04)
        return m.error = "wrong marker or kind byte", m;
    m.c = Be(block, 2);
    m.n = Be(block, 6);
    m.p = block[static_cast<size_t>(l - 1)];
    if (m.c < 1 || m.n < 1)
        return m.error = "length field below 1", m;
    // 13 is the marker and kind bytes, two 4-byte lengths and a 3-byte CRC. Once this holds, pad
    // below equals C + 13, so the CRC and padding reads stay inside the block.
    if (l != m.c + 13 + m.p)
        return m.error = "L is not C + 13 + P", m;
    // F, from 1 to 8, fills C + 13 up to a block boundary; R counts the blocks added beyond one.
    // With C = 20, F is 7: P = 15 gives R = 0 and P = 71 gives R = 7.
    m.f = 8 - (m.c + 13) % 8;
    m.r = (m.p - m.f) / 8 - 1;
    if (m.p < 9 || m.p > 72 || (m.p - m.f) % 8 != 0 || m.r < 0 || m.r > 7)
        return m.error = "padding length " + std::to_string(m.p) + " breaks the padding rule", m;
    const size_t pad = static_cast<size_t>(l - m.p);
    for (size_t i = 0; i < 8; ++i)
        if (block[pad + i] != m.p)
            return m.error = "leading padding byte differs from P", m;
    // The last F bytes must equal P too, while the 8 * R bytes between are not compared. With P =
    // 31 and F = 7, R is 2 and padding bytes 8 to 23 are passed over.
    for (size_t i = static_cast<size_t>(8 * (m.r + 1)); i < static_cast<size_t>(m.p); ++i)
        if (block[pad + i] != m.p)
            return m.error = "fill byte differs from P", m;
    m.storedCrc = uint32_t{block[pad - 3]} << 16 | uint32_t{block[pad - 2]} << 8 | block[pad - 1];

    // The spare byte lets a stream one byte too long inflate and be reported by its size; a longer
    // one makes uncompress fail.
    m.plaintext.resize(static_cast<size_t>(m.n) + 1);
    uLongf produced = m.plaintext.size();
    if (uncompress(m.plaintext.data(), &produced, block.data() + 10, static_cast<uLong>(m.c)) != Z_OK)
        return m.error = "compressed data is not a zlib stream", m;
    if (produced != static_cast<uLongf>(m.n))
        return m.error = "inflates to " + std::to_string(produced) + " bytes, not N", m;
    m.plaintext.resize(produced);
    if (BitwiseCrc24(m.plaintext.data(), m.plaintext.size()) != m.storedCrc)
        return m.error = "CRC-24 does not match", m;
    return m;
}

} // namespace reader
