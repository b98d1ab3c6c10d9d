// SPDX-License-Identifier: MIT
// The writer: every message it makes is read back byte by byte by the tests' own reader, and the calls it makes
// into the primitives (the random draws, the cipher, the wipes) are checked in order and length.
#include "codec/basHushfold.h"
#include "tests/support/message_reader.h"
#include "tests/support/recording_veltrix.h"
#include "widgets/sample_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace basHushfold;

namespace {

// Shared plaintext for tests that need ordinary text. Checks that take its size() as the byte
// length n hold only while each of its characters is one byte in windows-1252.
const std::u16string samplePlaintext(sample::plaintext);

// ASCII and Latin-1 letters outside 0x80-0x9F have the same byte in windows-1252 as their code unit.
std::vector<uint8_t> Latin1Bytes(std::u16string_view text) { return {text.begin(), text.end()}; }

// Draws from 0x21 to 0x7E (33 + 0..93), so each character is one byte in windows-1252 and the size
// is also the byte count. A seeded generator makes the same texts on each run, and such text
// compresses poorly, which lets the compressed length grow with n.
std::u16string RandomLetters(std::mt19937& rng, size_t n) {
    std::u16string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char16_t>(u'!' + rng() % 94);
    return s;
}

// Keeps the calls in the order they were made, so callers may index the result to tell a first
// draw or query from a second.
std::vector<recording::Call> Only(const std::vector<recording::Call>& calls, const std::string& op) {
    std::vector<recording::Call> out;
    for (const auto& c : calls)
        if (c.op == op)
            out.push_back(c);
    return out;
}

std::vector<int64_t> WipedLengths(const std::vector<recording::Call>& calls) {
    std::vector<int64_t> out;
    for (const auto& c : Only(calls, "WIPE_Data"))
        out.push_back(c.length);
    return out;
}

// One encryption seen from three sides: the text it returned, the primitives it called on the way,
// and what the independent reader found inside the text.
struct Encrypted {
    std::u16string armour;
    std::vector<recording::Call> calls; // those of the encryption alone
    reader::Message message;
};

// Password and plaintext must keep to characters whose windows-1252 byte equals the code unit,
// because the reader is handed the password through Latin1Bytes and not through the codec's own
// conversion.
Encrypted EncryptAndRead(const std::u16string& plaintext, const std::u16string& password,
                         recording::Forced forced = {}) {
    recording::Start(std::move(forced));
    Encrypted e;
    e.armour = EncryptText(plaintext, password);
    // The calls are copied before recording starts afresh, so reading the message back neither
    // adds to them nor runs with the forced results.
    e.calls = recording::Calls();
    recording::Start();
    e.message = reader::Read(e.armour, Latin1Bytes(password));
    return e;
}

} // namespace

TEST(EncryptText, WritesMessagesThatSatisfyEveryRelationOfTheFormat) {
    std::mt19937 rng(1);
    // The cases go from a plaintext smaller than its own framing to one that shrinks greatly and
    // one that hardly shrinks. Only single-byte characters are used, so the n read from the
    // message can be compared with the number of characters.
    const std::pair<const char*, std::u16string> cases[] = {
        {"one character", u"x"},
        {"the sample", samplePlaintext},
        {"Latin-1 letters", u"Gr\u00FC\u00DFe, \u00E9t\u00E9 \u00E0 \u00D8resund \u00BF\u00A1\r\n\u00FF"},
        {"line breaks only", u"\r\n\r\n\r\n"},
        {"a single space", u" "},
        {"incompressible", RandomLetters(rng, 5000)},
        {"repetitive", std::u16string(100000, u'a')},
    };
    for (const auto& [what, plaintext] : cases) {
        const Encrypted e = EncryptAndRead(plaintext, u"lanterns");
        ASSERT_TRUE(e.message.ok()) << what << ": " << e.message.error;
        EXPECT_EQ(Latin1Bytes(plaintext), e.message.plaintext) << what;
        EXPECT_EQ(static_cast<int64_t>(plaintext.size()), e.message.n) << what;
    }
}

TEST(EncryptText, AcceptsAnEmptyPasswordAndOneOfAnyLength) {
    for (const std::u16string& password : {std::u16string(), std::u16string(u" "), std::u16string(5000, u'p')}) {
        const Encrypted e = EncryptAndRead(u"text", password);
        EXPECT_TRUE(e.message.ok()) << password.size() << ": " << e.message.error;
    }
}

// The result is empty on failure as well, so the empty list of calls is what shows that no work
// was begun, whatever the password.
TEST(EncryptText, EmptyPlaintextGivesNothingAndCallsNothing) {
    for (const std::u16string& password : {std::u16string(), std::u16string(u"lanterns")}) {
        recording::Start();
        EXPECT_EQ(u"", EncryptText(u"", password));
        EXPECT_TRUE(recording::Calls().empty());
    }
}

TEST(EncryptText, TwoCallsGiveDifferentMessagesOfTheSamePlaintext) {
    const Encrypted a = EncryptAndRead(samplePlaintext, u"lanterns");
    const Encrypted b = EncryptAndRead(samplePlaintext, u"lanterns");
    ASSERT_TRUE(a.message.ok() && b.message.ok());
    EXPECT_NE(a.armour, b.armour);
    EXPECT_NE(a.message.salt, b.message.salt);
    EXPECT_EQ(a.message.plaintext, b.message.plaintext);
}

// Every compressed length modulo 8 under every number of random blocks: the padding rule, byte by byte.
TEST(EncryptText, PaddingFollowsTheRuleForEveryResidueAndEveryRandomBlockCount) {
    std::mt19937 rng(2);
    // R is forced to 0 while collecting, and emplace keeps the first plaintext found for a
    // residue. The limit of 400 ends the search if a residue never turns up, and the assertion
    // after the loop then reports it.
    std::map<int64_t, std::u16string> byResidue; // (C + 13) mod 8 -> a plaintext that gives it
    for (size_t n = 1; byResidue.size() < 8 && n < 400; ++n) {
        const std::u16string plaintext = RandomLetters(rng, n);
        const Encrypted e = EncryptAndRead(plaintext, u"pw", recording::ForceRngLong(0));
        ASSERT_TRUE(e.message.ok()) << e.message.error;
        byResidue.emplace((e.message.c + 13) % 8, plaintext);
    }
    ASSERT_EQ(8u, byResidue.size());

    // Reusing the collected plaintexts relies on the compressor giving the same C for the same
    // text, so that only R changes between the eight runs of a residue.
    for (const auto& [residue, plaintext] : byResidue) {
        for (int32_t r = 0; r <= 7; ++r) {
            const Encrypted e = EncryptAndRead(plaintext, u"pw", recording::ForceRngLong(r));
            const reader::Message& m = e.message;
            ASSERT_TRUE(m.ok()) << m.error;
            // The fill is 1 to 8 bytes, never 0. With C = 11 the residue is 24 mod 8 = 0, so f =
            // 8; R = 0 then gives P = 16 and a plain block of 11 + 13 + 16 = 40 bytes. The largest
            // P is 8 + 8 * 8 = 72.
            const int64_t f = residue == 0 ? 8 : 8 - residue;
            EXPECT_EQ(f + 8 * (r + 1), m.p) << "residue " << residue << " R " << r;
            EXPECT_EQ(r, m.r);
            EXPECT_EQ(0u, m.plainBlock.size() % 8);
            // The padding is the tail of the plain block, so its start is found by counting P
            // bytes back from the end.
            const size_t start = m.plainBlock.size() - static_cast<size_t>(m.p);
            size_t equal = 0;
            for (size_t i = start; i < m.plainBlock.size(); ++i)
                equal += m.plainBlock[i] == m.p;
            if (r == 0)
                EXPECT_EQ(static_cast<size_t>(m.p), equal) << "no random blocks: every padding byte is P";
            else
                EXPECT_LT(equal, static_cast<size_t>(m.p)) << "the random blocks are random";
            // The draw is P bytes long even when R is 0 and none of the drawn values remains in
            // the block. The order matters too: swapping the two draws would fail here.
            const auto nonce = Only(e.calls, "RNG_NonceData");
            ASSERT_EQ(2u, nonce.size());
            EXPECT_EQ(m.p, nonce[0].length) << "all P padding bytes are drawn";
            EXPECT_EQ(8, nonce[1].length) << "then the salt";
        }
    }
}

TEST(EncryptText, BreaksTheBase64TextIntoLinesOfSixty) {
    // Binary messages of 44, 52 and 180 bytes: Base64 texts of 60, 72 and 240 characters. Our compressor
    // never makes fewer than 12 bytes, so the shortest message takes another zlib stream through the seam.
    const std::vector<uint8_t> otherZlibOfA{0x78, 0x9C, 0x4B, 0x04, 0x00, 0x00, 0x62, 0x00, 0x62}; // C = 9
    struct Case {
        const char* what;
        // A range holds the compressed lengths that lead to the same message length, since the
        // padding evens them out. For C = 11, P is 16, and for C = 18, P is 9: both give a block
        // of 40 bytes, a message of 52 and a Base64 text of 72 characters.
        int64_t minC, maxC;
        int32_t r;
        std::vector<uint8_t> stream;
        // Exact multiples of 60 are the edge: 60 characters must give one line and 240 four, with
        // no empty line after them.
        std::vector<size_t> lines;
    };
    const Case cases[] = {
        {"60 characters", 9, 9, 0, otherZlibOfA, {60}},
        {"72 characters", 11, 18, 0, {}, {60, 12}},
        {"240 characters", 83, 90, 7, {}, {60, 60, 60, 60}},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        bool found = false;
        std::vector<int64_t> seen;
        // C cannot be chosen directly, so longer random texts are tried until one compresses into
        // the range. The lengths passed over are kept in seen for the failure message.
        for (size_t n = 1; n < 200 && !found; ++n) {
            recording::Forced forced = recording::ForceDeflateStream(c.stream);
            forced.rngLong = c.r;
            // A forced stream replaces the compressor's output, so the plaintext has to be the
            // very text that stream holds, or the reader would find the two at odds.
            const std::u16string plaintext = c.stream.empty() ? RandomLetters(rng, n) : u"a";
            const Encrypted e = EncryptAndRead(plaintext, u"pw", forced);
            ASSERT_TRUE(e.message.ok()) << c.what << ": " << e.message.error;
            seen.push_back(e.message.c);
            if (e.message.c < c.minC || e.message.c > c.maxC)
                continue;
            found = true;
            std::vector<size_t> lengths;
            lengths.reserve(e.message.bodyLines.size());
            for (const auto& line : e.message.bodyLines)
                lengths.push_back(line.size());
            EXPECT_EQ(c.lines, lengths) << c.what;
            // The marker line is 24 characters and its line break 2, hence 26; the closing line is
            // 22 + 2 = 24.
            EXPECT_EQ(u"-----BEGIN HUSHFOLD-----\r\n", e.armour.substr(0, 26));
            EXPECT_EQ(u"-----END HUSHFOLD-----\r\n", e.armour.substr(e.armour.size() - 24));
        }
        EXPECT_TRUE(found) << c.what << ": no compressed length in " << c.minC << ".." << c.maxC << ", saw "
                           << ::testing::PrintToString(seen);
    }
}

TEST(EncryptText, DrawsCiphersAndWipesInTheOrderAndLengthsOfTheFormat) {
    const Encrypted e = EncryptAndRead(samplePlaintext, u"lanterns");
    ASSERT_TRUE(e.message.ok()) << e.message.error;
    const reader::Message& m = e.message;
    const int64_t n = m.n, c = m.c, p = m.p, l = static_cast<int64_t>(m.plainBlock.size());
    const int64_t b64 = static_cast<int64_t>(m.base64.size()), armour = static_cast<int64_t>(e.armour.size());

    // The hash calls are left out of the sequence and counted on their own below, as over a
    // thousand equal entries would bury the order of the others.
    std::vector<std::string> ops;
    for (const auto& call : e.calls)
        if (call.op != "MD5_BytesHash")
            ops.push_back(call.op);
    const std::vector<std::string> expected{"ZLIB_Deflate",
                                            "ZLIB_Deflate",
                                            "RNG_Long",
                                            "RNG_NonceData",
                                            "RNG_NonceData",
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data", // inside the key derivation
                                            "BLF_BytesMode",
                                            "CNV_B64StrFromBytes",
                                            "CNV_B64StrFromBytes",
                                            "WIPE_Data", // the binary message, at once
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data",
                                            "WIPE_Data"};
    EXPECT_EQ(expected, ops);
    EXPECT_EQ(1024u, Only(e.calls, "MD5_BytesHash").size());

    const auto deflate = Only(e.calls, "ZLIB_Deflate");
    ASSERT_EQ(2u, deflate.size());
    EXPECT_EQ(0, deflate[0].capacity) << "size query";
    EXPECT_EQ(n, deflate[0].length);
    // The second call may be given more room than it fills, because its buffer is sized before the
    // real C is known.
    EXPECT_GE(deflate[1].capacity, c);
    const auto rng = Only(e.calls, "RNG_Long");
    // For this primitive the recorder's length and capacity fields carry the lower and upper limit
    // of the draw, so R is drawn from 0 to 7.
    EXPECT_EQ(0, rng[0].length);
    EXPECT_EQ(7, rng[0].capacity);
    const auto cipher = Only(e.calls, "BLF_BytesMode");
    EXPECT_EQ(l, cipher[0].length);
    EXPECT_EQ(-1, cipher[0].capacity) << "direction: encrypt";

    // The letters of "lanterns", one byte each. The first wipe below is therefore 16 + 8 + 8 = 32
    // bytes and changes with the password.
    const int64_t password = 8;
    // Thirteen wipes: four while the key is derived, one as soon as the message is encoded, then
    // eight at the end, in the order the buffers came into being. The message length l + 12 occurs
    // twice because that buffer is wiped early and again with the rest. A new buffer in the
    // encryptor needs its own entry here, at its place in that order.
    const std::vector<int64_t> wipes{16 + password + 8,
                                     16,
                                     password,
                                     16,     // key derivation
                                     l + 12, // binary message after encoding
                                     n,
                                     c,
                                     p,
                                     l,
                                     16,
                                     l + 12,
                                     b64,
                                     armour};
    EXPECT_EQ(wipes, WipedLengths(e.calls));
}

// The three failures strike at different depths, and the wipes must match what existed at that
// moment: the plaintext bytes alone, the buffers up to the key, or those up to the plain block. No
// case may reach the Base64 step.
TEST(EncryptText, WipesWhatWasMadeWhenALaterStepFails) {
    struct Case {
        const char* what;
        recording::Forced forced;
        std::u16string password;
    };
    const Case cases[] = {
        {"compression size query fails", recording::ForceDeflateQuery(0), u"lanterns"},
        {"cipher fails", recording::ForceBlowfish(1), u"lanterns"},
        {"password outside the code page", {}, u"\u65E5\u672C"},
    };
    for (const Case& k : cases) {
        recording::Start(k.forced);
        EXPECT_EQ(u"", EncryptText(samplePlaintext, k.password)) << k.what;
        const auto deflate = recording::CallsOf("ZLIB_Deflate");
        const int64_t n = static_cast<int64_t>(samplePlaintext.size());
        const std::vector<int64_t> wiped = WipedLengths(recording::Calls());
        EXPECT_TRUE(recording::CallsOf("CNV_B64StrFromBytes").empty()) << k.what;
        if (k.forced.deflateQuery) {
            EXPECT_EQ(1u, deflate.size());
            EXPECT_EQ(std::vector<int64_t>{n}, wiped) << k.what;
            continue;
        }
        // The first random draw has the length of the padding, which makes P known without a
        // finished message to read.
        const int64_t p = recording::CallsOf("RNG_NonceData").at(0).length;
        ASSERT_EQ(2u, deflate.size());
        // The compressed length is what the second call produced; recover it from P and the block length.
        if (k.forced.blowfish) {
            const int64_t l = recording::CallsOf("BLF_BytesMode").at(0).length;
            // The wipes of the key derivation come first, so only the last five are compared:
            // plaintext, compressed data, padding, plain block and the 16 key bytes. C follows
            // from L = C + 13 + P.
            const std::vector<int64_t> tail(wiped.end() - 5, wiped.end());
            EXPECT_EQ((std::vector<int64_t>{n, l - 13 - p, p, l, 16}), tail) << k.what;
        } else {
            EXPECT_TRUE(recording::CallsOf("BLF_BytesMode").empty());
            // The password is refused before the key derivation holds anything, so its four wipes
            // are absent and the four here are the encryptor's own buffers.
            ASSERT_EQ(4u, wiped.size()) << k.what;
            EXPECT_EQ(n, wiped[0]);
            EXPECT_EQ(p, wiped[2]);
            EXPECT_EQ(0, (wiped[1] + 13 + p) % 8) << "the compressed buffer over C bytes";
            EXPECT_EQ(wiped[1] + 13 + p, wiped[3]) << "the plain block over L bytes";
        }
    }
}

// The compressor's bound on C decides: a plaintext whose message could pass a 32-bit length at any of its
// stages is refused before it is compressed. Only the size query is made, and only the plaintext bytes are
// wiped. The bounds below make, in turn, the plain block, the Base64 text and the armour pass 2^31 - 1.
TEST(EncryptText, RefusesBeforeCompressingAPlaintextWhoseMessageCouldPassA32BitLength) {
    const std::pair<const char*, int32_t> cases[] = {
        {"plain block: C + 13 + 72 = 2^31", INT32_MAX - 84},
        {"Base64 text: M = 3 * 2^29, B = 2^31", 1610612639},
        {"armour of 2^31 characters, the shortest to pass", 1558657350},
    };
    for (const auto& [what, bound] : cases) {
        recording::Start(recording::ForceDeflateQuery(bound));
        EXPECT_EQ(u"", EncryptText(samplePlaintext, u"lanterns")) << what;
        EXPECT_EQ(1u, recording::CallsOf("ZLIB_Deflate").size()) << what << ": the size query alone";
        EXPECT_EQ(std::vector<int64_t>{static_cast<int64_t>(samplePlaintext.size())}, WipedLengths(recording::Calls()))
            << what;
    }
}

TEST(EncryptText, RefusesAPlaintextTheCodePageCannotHold) {
    // One character unknown to windows-1252 and one lone surrogate, each behind valid letters. The
    // whole text is refused with no primitive called, so no shortened or substituted message comes
    // out.
    for (const std::u16string& plaintext : {std::u16string(u"abc \u65E5"), std::u16string(u"ab\xDC00")}) {
        recording::Start();
        EXPECT_EQ(u"", EncryptText(plaintext, u"lanterns"));
        EXPECT_TRUE(recording::Calls().empty());
    }
}

TEST(EncryptText, CountsBytesNotCharactersUnderADoubleByteCodePage) {
    ASSERT_TRUE(SetCodePage("windows-932"));
    const std::u16string plaintext = u"\u65E5\u672C\u8A9E abc"; // three characters of two bytes each
    const std::vector<uint8_t> password{'p', 'w'};
    recording::Start();
    const std::u16string armour = EncryptText(plaintext, u"pw");
    const reader::Message m = reader::Read(armour, password);
    // The code page is shared state that later tests depend on, so it is put back before the
    // assertions, which could leave the test early. The reading is done by then.
    SetCodePage("windows-1252");
    ASSERT_TRUE(m.ok()) << m.error;
    // Three characters of two bytes and four of one give 10, while the text has only 7 characters.
    EXPECT_EQ(10, m.n);
    EXPECT_EQ((std::vector<uint8_t>{0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, ' ', 'a', 'b', 'c'}), m.plaintext);
}

// A hundred round trips over four threads look for state that calls might share. Each thread has
// its own generator and seed, since a generator cannot be used from several threads without
// locking.
TEST(EncryptText, RunsOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            std::mt19937 rng(static_cast<unsigned>(100 + t));
            for (int i = 0; i < 25; ++i) {
                // At least one character, so the empty result of a failed call can never equal the
                // plaintext and pass for a success.
                const std::u16string plaintext = RandomLetters(rng, 1 + rng() % 3000);
                const std::u16string password = RandomLetters(rng, 1 + rng() % 20);
                if (DecryptText(EncryptText(plaintext, password), password) != plaintext)
                    ++failures;
            }
        });
    // Joining comes before the counter is read, and also before it goes out of scope, as the
    // threads hold a reference to it.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}
