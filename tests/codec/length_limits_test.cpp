// SPDX-License-Identifier: MIT
// Texts past the 32-bit lengths of the format and the library: refused with the empty result by their length,
// before their bytes are made, never wrapped into a short message; a short armour inside such a text is still
// read; and a wipe covers a buffer of any length. The texts of billions of characters lie over untouched
// anonymous memory, so that a test costs address space and not RAM.
#include "codec/basHushfold.h"
#include "codec/decrypt.h"
#include "codec/wipe.h"
#include "tests/support/crafted_message.h"
#include "tests/support/huge_text.h"
#include "tests/support/recording_veltrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The sanitizer's shadow memory cannot stretch over mappings of gigabytes.
#if !defined(__SANITIZE_ADDRESS__)

using namespace basHushfold;

namespace {

constexpr size_t int32Max = INT32_MAX;
constexpr size_t twoTo31 = size_t{1} << 31;
constexpr size_t twoTo32Plus5 = (size_t{1} << 32) + 5;
const std::u16string password = u"lanterns";

std::vector<int64_t> WipedLengths() {
    std::vector<int64_t> out;
    for (const recording::Call& c : recording::CallsOf("WIPE_Data"))
        out.push_back(c.length);
    return out;
}

class EncryptTextPastA32BitLength : public testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(SetCodePage("windows-1252")); }
};

} // namespace

// Pieces of at most 2^31 - 1 bytes, one after the other, over the whole buffer. The recorder writes nothing, so
// the gigabytes are never touched (and the buffer, marked wiped, is released without touching them either).
TEST(Wipe, CoversABufferOfAnyLengthInPiecesOfAtMost2To31Minus1Bytes) {
    const std::pair<size_t, std::vector<int64_t>> cases[] = {
        {int32Max, {INT32_MAX}},
        {int32Max + 1, {INT32_MAX, 1}},
        {twoTo32Plus5, {INT32_MAX, INT32_MAX, 7}},
    };
    for (const auto& [size, pieces] : cases) {
        Bytes b = Bytes::Allocate(size);
        ASSERT_EQ(size, b.size()) << "no address space for " << size << " bytes";
        recording::Start(recording::ForceWipeRecordsOnly());
        Wipe(b);
        const std::vector<recording::Call> wipes = recording::CallsOf("WIPE_Data");
        EXPECT_EQ(pieces, WipedLengths()) << size;
        const uint8_t* at = b.data();
        for (size_t i = 0; i < wipes.size() && i < pieces.size(); at += pieces[i], ++i)
            EXPECT_EQ(static_cast<const void*>(at), wipes[i].buffer) << size << ", piece " << i;
        recording::Start();
    }
}

// "hello" and then zeros: 2^32 + 5 characters once wrapped to a message of 5 bytes whose checksum covered them
// all; 2^31 characters had their 2 GiB of bytes made, refused and freed unwiped. Both are refused by their
// length alone, under every kind of code page: no bytes made, so no primitive called and nothing to wipe.
TEST_F(EncryptTextPastA32BitLength, RefusesAPlaintextByItsLengthBeforeMakingItsBytes) {
    for (const size_t length : {twoTo31, twoTo32Plus5}) {
        huge::Text<char16_t> plaintext(length);
        ASSERT_TRUE(plaintext.ok());
        plaintext.Write(0, u"hello");
        for (const char* codePage : {"windows-1252", "windows-932", "UTF-8"}) {
            ASSERT_TRUE(SetCodePage(codePage));
            recording::Start();
            EXPECT_EQ(u"", EncryptText(plaintext.view(), password)) << length << " under " << codePage;
            EXPECT_TRUE(recording::Calls().empty()) << length << " under " << codePage;
        }
    }
}

// A password past a 32-bit length is refused by the key derivation before its bytes are made: the encryptor
// wipes the four buffers it has made by then, the decryptor the binary message.
TEST(PasswordPastA32BitLength, IsRefusedBeforeItsBytesAreMade) {
    huge::Text<char16_t> hugePassword(twoTo31);
    ASSERT_TRUE(hugePassword.ok());
    hugePassword.Write(0, u"lanterns");

    recording::Start();
    EXPECT_EQ(u"", EncryptText(u"hello", hugePassword.view()));
    EXPECT_TRUE(recording::CallsOf("MD5_BytesHash").empty());
    EXPECT_TRUE(recording::CallsOf("BLF_BytesMode").empty());
    const std::vector<int64_t> wiped = WipedLengths();
    ASSERT_EQ(4u, wiped.size()) << "plaintext, compressed data, padding, plain block";
    EXPECT_EQ(5, wiped[0]);
    EXPECT_EQ(wiped[1] + 13 + wiped[2], wiped[3]) << "the plain block over C + 13 + P bytes";

    const crafted::ByteVector binary = crafted::Seal(crafted::BlockFor(crafted::Latin1(u"hello")).Bytes(), password);
    recording::Start();
    EXPECT_EQ(u"", DecryptText(crafted::Armour(binary), hugePassword.view()));
    EXPECT_TRUE(recording::CallsOf("MD5_BytesHash").empty());
    EXPECT_EQ(std::vector<int64_t>{static_cast<int64_t>(binary.size())}, WipedLengths()) << "the binary message";
}

// ThreadSanitizer keeps a history of every read, so a search through gigabytes would need more memory than
// the machine has.
#if !defined(__SANITIZE_THREAD__)
// A short armour is an armour wherever it stands in a pasted text of 2^31 characters or more, also at
// positions past 2^32 (and so past 2^31); only the body goes to the decoder, and the five buffers are wiped as
// for any decryption.
TEST(DecryptTextInAHugeText, ReadsAShortArmourWhereverItStands) {
    const crafted::PlainBlock block = crafted::BlockFor(crafted::Latin1(u"hello"));
    const crafted::ByteVector binary = crafted::Seal(block.Bytes(), password);
    const std::u16string armour = crafted::Armour(binary);
    const auto m = static_cast<int64_t>(binary.size());
    const size_t bodyStart = std::u16string_view(u"-----BEGIN HUSHFOLD-----").size();
    const auto bodyLength = static_cast<int64_t>(armour.find(u"-----END HUSHFOLD-----") - bodyStart);
    const struct {
        const char* what;
        size_t length;
        size_t at;
    } cases[] = {
        {"at the start of 2^31 characters", twoTo31, 0},
        {"at the end of 2^31 characters", twoTo31, twoTo31 - armour.size()},
        {"behind 2^32 + 5 characters", twoTo32Plus5 + armour.size(), twoTo32Plus5},
    };
    for (const auto& c : cases) {
        huge::Text<char16_t> text(c.length);
        ASSERT_TRUE(text.ok());
        text.Write(c.at, armour);
        recording::Start();
        EXPECT_EQ(u"hello", DecryptText(text.view(), password)) << c.what;
        const std::vector<recording::Call> decoder = recording::CallsOf("CNV_BytesFromB64Str");
        ASSERT_EQ(2u, decoder.size()) << c.what;
        EXPECT_EQ(bodyLength, decoder[1].length) << c.what;
        const std::vector<int64_t> wiped = WipedLengths();
        ASSERT_EQ(9u, wiped.size()) << c.what << ": four in the key derivation, then the five buffers";
        const std::vector<int64_t> buffers(wiped.begin() + 4, wiped.end());
        EXPECT_EQ((std::vector<int64_t>{m, 16, m - 12, block.c, block.n}), buffers) << c.what;
    }
}

// A body of 2^31 characters cannot go to the decoder, whose texts have 32-bit lengths: it is refused before its
// single-byte copy is made, however good the message at its start.
TEST(DecryptTextInAHugeText, RefusesABodyPastA32BitLengthBeforeCopyingIt) {
    const std::u16string armour = crafted::ArmouredMessage(crafted::Latin1(u"hello"), password);
    const size_t endLine = armour.find(u"-----END HUSHFOLD-----");
    const size_t bodyStart = std::u16string_view(u"-----BEGIN HUSHFOLD-----").size();
    huge::Text<char16_t> text(bodyStart + twoTo31 + (armour.size() - endLine));
    ASSERT_TRUE(text.ok());
    text.Write(0, std::u16string_view(armour).substr(0, endLine));                // BEGIN line and the body lines
    text.Write(bodyStart + twoTo31, std::u16string_view(armour).substr(endLine)); // END line, 2^31 characters on
    recording::Start();
    const Decryption read = DecryptMessage(text.view(), password, INT32_MAX);
    EXPECT_EQ(u"", read.text);
    EXPECT_EQ(format::RefusalName(format::Refusal::bodyTooLong), format::RefusalName(read.refusal));
    EXPECT_TRUE(recording::Calls().empty()) << "not decoded, so nothing held to wipe";
}

#endif // !__SANITIZE_THREAD__

#endif // !__SANITIZE_ADDRESS__
