// SPDX-License-Identifier: MIT
// Known answers for the primitives, from published vectors, and the length protocol the codec relies on.
#include "cryptolib/basVeltrix.h"
#include "parallel/workers.h"
#include "tests/support/core_count.h"
#include "tests/support/huge_text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace basVeltrix;

namespace {

// Reads two digits at a time, so "4EF9" gives 4E and F9. An odd digit at the end is dropped
// without notice, and an empty string gives no bytes. std::stoi throws when a pair does not begin
// with a number, which ends the test that passed it.
std::vector<uint8_t> Hex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The digits are upper case and the tests compare text exactly, so expected values must be written
// in upper case too. The byte 4E picks digits[4] and digits[14].
std::string ToHex(const uint8_t* data, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Takes the characters as they are, unlike Hex, and without a terminating zero. A literal passed
// here ends at its first zero character.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

} // namespace

// Eric Young's Blowfish ECB vectors; one CBC block under a zero IV is one ECB block.
TEST(Blowfish, EcbVectorsThroughOneCbcBlock) {
    struct Case {
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    };
    // CBC XORs the first plain block with the IV before encrypting it. XOR with zeros changes
    // nothing, so the cipher sees the ECB vector's plain block itself.
    const std::array<uint8_t, 8> zeroIv{};
    for (const Case& c : cases) {
        auto key = Hex(c.key);
        auto block = Hex(c.plain);
        // Direction -1 encrypts and 0 decrypts. Output goes over the input, so the second call
        // works on what the first one left, and the order of the two matters.
        ASSERT_EQ(0, BLF_BytesMode(block.data(), block.data(), 8, key.data(), 8, -1, "CBC", zeroIv.data()));
        EXPECT_EQ(c.cipher, ToHex(block.data(), 8)) << "key " << c.key;
        ASSERT_EQ(0, BLF_BytesMode(block.data(), block.data(), 8, key.data(), 8, 0, "CBC", zeroIv.data()));
        EXPECT_EQ(c.plain, ToHex(block.data(), 8)) << "key " << c.key;
    }
}

TEST(Blowfish, CbcVectorInPlaceBothWays) {
    const auto key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    const auto iv = Hex("FEDCBA9876543210");
    // These are 28 characters. The resize adds four zero bytes to reach 32, four whole blocks,
    // since a partial block is refused.
    std::vector<uint8_t> data = Bytes("7654321 Now is the time for ");
    data.resize(32, 0);
    // Copied before the call, which overwrites data.
    const std::vector<uint8_t> plain = data;
    ASSERT_EQ(0, BLF_BytesMode(data.data(), data.data(), 32, key.data(), 16, -1, "CBC", iv.data()));
    EXPECT_EQ("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC", ToHex(data.data(), 32));
    // The decryption below passes the same IV, so a chaining value written back into it would
    // spoil the first block there.
    EXPECT_EQ("FEDCBA9876543210", ToHex(iv.data(), 8)) << "the IV is only read";
    ASSERT_EQ(0, BLF_BytesMode(data.data(), data.data(), 32, key.data(), 16, 0, "CBC", iv.data()));
    EXPECT_EQ(plain, data);
}

// One key in some tens of thousands gives duplicate S-box entries, which libgcrypt reports as "weak". Derived
// keys are arbitrary, so such a key must encrypt like any other. Expected block from OpenSSL's Blowfish.
TEST(Blowfish, UsesKeysTheLibraryCallsWeak) {
    const auto key = Hex("63160100000000000000000000000000");
    const auto iv = Hex("FEDCBA9876543210");
    // Sixteen ASCII characters taken as bytes, not hex digits decoded to eight, so this is two
    // blocks and the second is chained to the first.
    std::vector<uint8_t> data = Bytes("0123456789ABCDEF");
    const std::vector<uint8_t> plain = data;
    // A weak-key report passed on as an error would end the test here. The block compared next
    // shows that the key was really used.
    ASSERT_EQ(0, BLF_BytesMode(data.data(), data.data(), 16, key.data(), 16, -1, "CBC", iv.data()));
    EXPECT_EQ("A11D9E5F24F3D508090346ECD882E4DC", ToHex(data.data(), 16));
    ASSERT_EQ(0, BLF_BytesMode(data.data(), data.data(), 16, key.data(), 16, 0, "CBC", iv.data()));
    EXPECT_EQ(plain, data);
}

TEST(Blowfish, RefusesWhatItCannotDo) {
    const std::array<uint8_t, 16> key{};
    const std::array<uint8_t, 8> iv{};
    // Larger than any length passed below, so each refusal has to come from the arguments and not
    // from the size of the buffer.
    std::array<uint8_t, 24> data{};
    // Each call departs in one argument from a valid one (16 bytes, direction -1, "CBC"). Keep it
    // so when adding a case, or a refusal no longer shows which argument caused it.
    EXPECT_NE(0, BLF_BytesMode(data.data(), data.data(), 12, key.data(), 16, -1, "CBC", iv.data())) << "partial block";
    EXPECT_NE(0, BLF_BytesMode(data.data(), data.data(), 0, key.data(), 16, -1, "CBC", iv.data())) << "nothing";
    EXPECT_NE(0, BLF_BytesMode(data.data(), data.data(), 16, key.data(), 16, -1, "ECB", iv.data())) << "other mode";
    EXPECT_NE(0, BLF_BytesMode(data.data(), data.data(), 16, key.data(), 16, 1, "CBC", iv.data())) << "direction";
}

// RFC 1321, appendix A.5.
TEST(Md5, Rfc1321Suite) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& [text, digest] : cases) {
        // One byte longer than the 16-byte digest; the last holds a marker that the call must
        // leave alone.
        std::array<uint8_t, 17> out{};
        out[16] = 0xAA;
        MD5_BytesHash(out.data(), reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)));
        EXPECT_EQ(digest, ToHex(out.data(), 16)) << '"' << text << '"';
        EXPECT_EQ(0xAA, out[16]) << "wrote past the digest";
    }
}

// RFC 4648, section 10.
TEST(Base64, Rfc4648VectorsBothWays) {
    const std::pair<const char*, const char*> cases[] = {
        {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    // The plain texts cover each length of the final group: one byte left over gives "==", two
    // give "=", and none gives no padding.
    for (const auto& [plain, encoded] : cases) {
        const auto in = Bytes(plain);
        const auto n = static_cast<int32_t>(in.size());
        // A null output with no room asks for the length. Four bytes, "foob", need 8 characters,
        // padding counted and no terminating zero, so the string below is made exactly that long.
        const int32_t q = CNV_B64StrFromBytes(nullptr, 0, in.data(), n);
        ASSERT_EQ(static_cast<int32_t>(std::strlen(encoded)), q);
        std::string text(static_cast<size_t>(q), ' ');
        EXPECT_EQ(q, CNV_B64StrFromBytes(text.data(), q, in.data(), n));
        EXPECT_EQ(encoded, text);

        // The decoder's size query is given a real address with a length of 0, where the encoder's
        // is given null.
        uint8_t scratch = 0;
        const int32_t bytes = CNV_BytesFromB64Str(&scratch, 0, encoded);
        ASSERT_EQ(n, bytes) << encoded;
        std::vector<uint8_t> out(static_cast<size_t>(bytes));
        EXPECT_EQ(n, CNV_BytesFromB64Str(out.data(), bytes, encoded));
        EXPECT_EQ(in, out) << encoded;
    }
    EXPECT_EQ(0, CNV_B64StrFromBytes(nullptr, 0, nullptr, 0)) << "no bytes is a failure";
}

// A large input is encoded in parts on several threads: the text must be the one a plain bit-by-bit encoder
// gives, for each of the three lengths of the last group, and nothing is written past it.
TEST(Base64, LargeInputsEncodeAsBitByBit) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 3 MiB is a multiple of three, so the lengths tried below leave 0, 1 and 2 bytes in the last
    // group.
    std::vector<uint8_t> in((size_t{3} << 20) + 2);
    uint32_t state = 7;
    for (uint8_t& b : in)
        b = static_cast<uint8_t>((state = state * 1664525 + 1013904223) >> 24);
    for (const size_t n : {in.size() - 2, in.size() - 1, in.size()}) {
        std::string expected;
        // Only the lowest held bits are still to be written; older ones stay above them until they
        // shift out, and the & 63 masks them off. For "f" (01100110) the loop writes 011001, 25,
        // "Z", and holds the bits 10.
        uint32_t bits = 0;
        int held = 0;
        for (size_t i = 0; i < n; ++i) {
            bits = bits << 8 | in[i];
            for (held += 8; held >= 6; held -= 6)
                expected += alphabet[bits >> (held - 6) & 63];
        }
        // Leftover bits are filled with zeros on the right to make six: the 10 left from "f"
        // becomes 100000, 32, "g".
        if (held > 0)
            expected += alphabet[bits << (6 - held) & 63];
        // The outer % 4 makes the padding 0, not 4, when the length is already a multiple of four.
        expected.append((4 - expected.size() % 4) % 4, '=');

        const auto length = static_cast<int32_t>(n);
        const int32_t q = CNV_B64StrFromBytes(nullptr, 0, in.data(), length);
        ASSERT_EQ(static_cast<int32_t>(expected.size()), q) << n;
        // The extra "#" is neither in the alphabet nor padding, so any character written past the
        // end changes it. It is removed before the texts are compared.
        std::string text(expected.size() + 1, '#');
        EXPECT_EQ(q, CNV_B64StrFromBytes(text.data(), q, in.data(), length)) << n;
        EXPECT_EQ('#', text.back()) << n;
        text.pop_back();
        EXPECT_TRUE(expected == text) << n;
    }
}

TEST(Base64, DecodingSkipsEverythingOutsideTheAlphabet) {
    // An empty second string marks a text that must fail. The literal with \xFF is split in two
    // because a hex escape takes every hex digit that follows, and would swallow the 9.
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\r\nYmFy\r\n", "foobar"},
        {"> Zm9v\n> YmFy\n", "foobar"},      // quoted in a reply
        {"Zm9v \t\r\nYmFy\t  \r", "foobar"}, // trailing blanks, mixed line ends
        {"Zm\xC3\xA9\xFF"
         "9vYmFy",
         "foobar"},               // stray non-ASCII bytes
        {"Zm9vYg==Zm9v", "foob"}, // the first "=" ends the data
        {"Zm9vYg", "foob"},       // missing padding
        {"Zm9vY", ""},            // a final group of one character fails
        {"\r\n\r\n", ""},
        {"====", ""},
    };
    for (const auto& [text, expected] : cases) {
        uint8_t scratch = 0;
        const int32_t q = CNV_BytesFromB64Str(&scratch, 0, text);
        if (expected.empty()) {
            EXPECT_LE(q, 0) << text;
            // Failure must show with room to spare as well as in the size query, so that it cannot
            // be put down to a lack of room.
            std::array<uint8_t, 8> out{};
            EXPECT_LE(CNV_BytesFromB64Str(out.data(), 8, text), 0) << text;
            continue;
        }
        // The query counts the bytes exactly and is no mere bound from the text's length: the 12
        // characters of "Zm9vYg==Zm9v" give 4.
        ASSERT_EQ(static_cast<int32_t>(expected.size()), q) << text;
        std::string out(static_cast<size_t>(q), '\0');
        EXPECT_EQ(q, CNV_BytesFromB64Str(reinterpret_cast<uint8_t*>(out.data()), q, text)) << text;
        EXPECT_EQ(expected, out);
    }
}

TEST(Base64, DecoderWritesNothingBeyondItsRoom) {
    std::array<uint8_t, 8> out{};
    out.fill(0xAA);
    // The text holds six bytes and the room is four. The call must fail, not return the part that
    // fits, and out[4] is the first byte it may not touch.
    EXPECT_LE(CNV_BytesFromB64Str(out.data(), 4, "Zm9vYmFy"), 0);
    EXPECT_EQ(0xAA, out[4]);
}

#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's shadow memory cannot stretch over gigabytes
// A text longer than a 32-bit length is refused at once, good Base64 at its start or not: the decoder's
// lengths are 32-bit.
TEST(Base64, DecoderRefusesATextPastA32BitLength) {
    // 2^31 characters, one more than INT32_MAX.
    huge::Text<char> text(size_t{1} << 31);
    ASSERT_TRUE(text.ok());
    text.Write(0, "Zm9vYmFy");
    std::array<uint8_t, 8> out{};
    EXPECT_EQ(0, CNV_BytesFromB64Str(out.data(), 0, text.view()));
    EXPECT_EQ(0, CNV_BytesFromB64Str(out.data(), 8, text.view()));
    // The valid start would decode to "f", so a zero here shows that nothing was written before
    // the refusal.
    EXPECT_EQ(0, out[0]);
    // The 6 bytes come from the eight characters written at the start; the rest of the text adds
    // none.
    EXPECT_EQ(6, CNV_BytesFromB64Str(out.data(), 0, text.view().substr(0, INT32_MAX))) << "one less is read";
}
#endif

TEST(Zlib, InflatesAStreamOfAnotherImplementationExactly) {
    // zlib 1.2.13 at level 9 over 3 copies of the sentence.
    const auto stream = Hex("78daf3282dce48cbcf49b15228c94855282ccd4cce56482aca2fcf5348cbaf50c82acd2d2856c82f4b2d024b"
                            "e72456552aa4e4a7eb2978d0551b0078dd3b9b");
    std::string sentence = "Hushfold: the quick brown fox jumps over the lazy dog. ";
    const std::string expected = sentence + sentence + sentence;
    // The sentence has 55 characters, so the stream holds 165 bytes and the room is 175. The
    // result must be the bytes written, not the room.
    std::string out(expected.size() + 10, '\0');
    const int32_t n = ZLIB_Inflate(reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(out.size()),
                                   stream.data(), static_cast<int32_t>(stream.size()));
    ASSERT_EQ(static_cast<int32_t>(expected.size()), n) << "fewer bytes than the room is success";
    EXPECT_EQ(expected, out.substr(0, expected.size()));
}

TEST(Zlib, OurStreamsInflateWithZlib) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + " of the Hushfold test text\r\n";
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    uint8_t scratch = 0;
    // Unlike the Base64 queries, this one gives an upper bound. The second call returns the real
    // length, and only that many bytes of packed are the stream.
    const int32_t q = ZLIB_Deflate(&scratch, 0, in, n);
    ASSERT_GE(q, n) << "the size query is a bound";
    std::vector<uint8_t> packed(static_cast<size_t>(q));
    const int32_t c = ZLIB_Deflate(packed.data(), q, in, n);
    ASSERT_GT(c, 0);
    ASSERT_LE(c, q);
    EXPECT_EQ(0x78, packed[0]) << "RFC 1950 header";

    std::string back(text.size(), '\0');
    // uncompress reads this as the room and sets it to the length written.
    uLongf backLength = back.size();
    ASSERT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(back.data()), &backLength, packed.data(), uLong(c)));
    EXPECT_EQ(text, back);
}

// A large input on four cores or more (six for hex digits) is compressed in chunks of 128 KiB joined by sync
// flushes, each of which leaves the empty stored block 00 00 FF FF: zlib's inflater reads the whole as one
// stream, checksum included.
TEST(Zlib, ChunkedStreamsInflateWithZlib) {
    const AtLeastCores machine(8); // threads enough for the chunked compressor, on a small machine too
    constexpr size_t chunk = 128 * 1024;
    // An exact number of chunks, one byte over and one byte short: 4, 5 and 13 chunks. The last
    // length is tried with hex digits too.
    const std::pair<size_t, bool> inputs[] = {
        {4 * chunk, false}, {4 * chunk + 1, false}, {13 * chunk - 1, false}, {13 * chunk - 1, true}};
    for (const auto& [n, hex] : inputs) {
        // With fewer than six workers hex input is not cut into chunks, so the count of flushes
        // below would not hold.
        if (hex && parallel::WorkerCount() < 6)
            continue;
        std::string text;
        uint32_t state = 1;
        for (int i = 0; text.size() < n; ++i) {
            if (hex) { // lines of 64 pseudo-random digits
                for (int d = 0; d < 64; ++d, state = state * 1664525 + 1013904223)
                    text += "0123456789abcdef"[state >> 28];
                text += "\r\n";
            } else {
                text += "row " + std::to_string(i * 7919 % 100003) + ": " +
                        std::string(i % 13, "0123456789abcdef"[i % 16]) +
                        " Jackdaws quietly keep lanterns over the harbour, zinc & mica;\r\n";
            }
        }
        // The loop stops after the line that reaches n, so the text is cut back to the exact
        // length.
        text.resize(n);
        const auto* in = reinterpret_cast<const uint8_t*>(text.data());
        uint8_t scratch = 0;
        const int32_t q = ZLIB_Deflate(&scratch, 0, in, static_cast<int32_t>(n));
        ASSERT_GE(q, static_cast<int32_t>(n)) << n;
        std::vector<uint8_t> packed(static_cast<size_t>(q));
        const int32_t c = ZLIB_Deflate(packed.data(), q, in, static_cast<int32_t>(n));
        ASSERT_GT(c, 0) << n;
        // Drops the unused end of the buffer, so that the search sees only the stream.
        packed.resize(static_cast<size_t>(c));
        const std::array<uint8_t, 4> flush = {0x00, 0x00, 0xFF, 0xFF};
        size_t flushes = 0;
        // The pattern cannot overlap itself, so moving on by one byte never counts a flush twice.
        for (auto at = packed.begin(); (at = std::search(at, packed.end(), flush.begin(), flush.end())) != packed.end();
             ++at)
            ++flushes;
        // Rounds up to whole chunks, less one: 4 chunks need 3 flushes, and one byte more needs 4.
        // The test is for at least that many because the same four bytes can also turn up inside
        // compressed data.
        EXPECT_GE(flushes, (n + chunk - 1) / chunk - 1) << n << ": one sync flush behind every chunk but the last";

        // One byte of spare room lets a stream that yields too much show up as a wrong length.
        std::string back(n + 1, '\0');
        uLongf backLength = back.size();
        ASSERT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(back.data()), &backLength, packed.data(), uLong(c))) << n;
        back.resize(backLength);
        EXPECT_TRUE(text == back) << n;
    }
}

TEST(Zlib, InflateFailsOnCorruptDataOrTooLittleRoom) {
    const std::string text(1000, 'x');
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    uint8_t scratch = 0;
    const int32_t q = ZLIB_Deflate(&scratch, 0, in, 1000);
    std::vector<uint8_t> packed(static_cast<size_t>(q));
    const int32_t c = ZLIB_Deflate(packed.data(), q, in, 1000);
    ASSERT_GT(c, 0);

    std::vector<uint8_t> out(1000);
    EXPECT_LT(ZLIB_Inflate(out.data(), 999, packed.data(), c), 0) << "too little room";
    // The same stream with one byte more room succeeds, which ties the failure above to the room
    // alone.
    EXPECT_EQ(1000, ZLIB_Inflate(out.data(), 1000, packed.data(), c));
    // The checksum is the stream's last four bytes. The compressed data stays intact, so only
    // comparing the checksum can reveal the change.
    packed[c - 1] ^= 1; // the Adler-32 checksum
    EXPECT_LT(ZLIB_Inflate(out.data(), 1000, packed.data(), c), 0) << "corrupt";
    EXPECT_LT(ZLIB_Inflate(out.data(), 1000, packed.data(), 1), 0) << "truncated";
}

TEST(Random, LongStaysInItsBoundsAndIsUnbiased) {
    std::array<int, 8> counts{};
    constexpr int draws = 80000;
    for (int i = 0; i < draws; ++i) {
        const int32_t r = RNG_Long(0, 7, "");
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 7);
        ++counts[static_cast<size_t>(r)];
    }
    // The margin of 700 is more than seven standard deviations, so chance alone practically never
    // fails this.
    for (int count : counts) // expected 10000 each, standard deviation about 94
        EXPECT_NEAR(count, draws / 8.0, 700);
    EXPECT_EQ(5, RNG_Long(5, 5, ""));
    // This range has 2^32 values, a count that wraps to 0 in 32 bits.
    const int32_t wide = RNG_Long(-2147483647 - 1, 2147483647, "");
    (void)wide; // any value is in range; this must merely not divide by zero or overflow
}

TEST(Random, NonceDataFillsTheWholeBufferAndNoMore) {
    std::array<uint8_t, 41> a{}, b{};
    // The last byte of each array is a marker outside the 40 requested.
    a[40] = b[40] = 0x5C;
    RNG_NonceData(a.data(), 40);
    RNG_NonceData(b.data(), 40);
    EXPECT_NE(0, std::memcmp(a.data(), b.data(), 40));
    EXPECT_EQ(0x5C, a[40]);
    // The arrays start as zeros, so a stretch left unfilled stays zero. Random bytes give about
    // 0.16 zeros in 40, while eight unfilled bytes are enough to fail.
    int zeros = 0;
    for (size_t i = 0; i < 40; ++i)
        zeros += a[i] == 0;
    EXPECT_LT(zeros, 8);
}

TEST(Wipe, OverwritesExactlyTheLengthGiven) {
    std::array<uint8_t, 8> data{1, 2, 3, 4, 5, 6, 7, 8};
    // A length of zero must leave even the first byte alone.
    WIPE_Data(data.data(), 0);
    EXPECT_EQ(1, data[0]);
    WIPE_Data(data.data(), 5);
    EXPECT_EQ((std::array<uint8_t, 8>{0, 0, 0, 0, 0, 6, 7, 8}), data);
    EXPECT_EQ(-1, WIPE_Data(data.data() + 5, -1)) << "a length gone negative is a fault";
    EXPECT_EQ(6, data[5]);
}
