// SPDX-License-Identifier: MIT
// CRC-24, integer packing, key derivation, the Base64 adapters and the code page.
#include "codec/basHushfold.h"
#include "codec/base64.h"
#include "codec/code_page.h"
#include "tests/support/core_limit.h"
#include "tests/support/message_reader.h"
#include "tests/support/recording_veltrix.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace basHushfold;

namespace {

// A view over the text's own characters, with no copy made, so it may be used only while the text
// lives. A literal's closing NUL is not part of it, so "abc" gives three bytes.
std::span<const uint8_t> Span(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Two upper-case digits a byte, high half first and leading zeros kept: 0x0F gives "0F". The keys
// in KnownKeys are written the same way, so a 16-byte key is compared as 32 digits.
std::string Hex(std::span<const uint8_t> b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t v : b)
        out += {digits[v >> 4], digits[v & 15]};
    return out;
}

} // namespace

TEST(Crc24, CheckValues) {
    EXPECT_EQ(0x21CF02, Crc24(Span("123456789")));
    EXPECT_EQ(0xBA1C7B, Crc24(Span("abc")));
    // With no bytes to work on, the result is the checksum's starting value, not zero.
    EXPECT_EQ(0xB704CE, Crc24({}));
}

// Compares Crc24 with a second implementation in the test reader, from eight consecutive starting
// addresses, so that code reading several bytes at a time meets each misalignment within an 8-byte
// word.
TEST(Crc24, AgreesWithTheBitwiseRuleAtEveryLengthAndAlignment) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(300);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    // The step between lengths is 1 + n / 16: each length up to 16 is tried, then 18, 20 and so on
    // to 32, then 35. Short inputs are covered densely, where leading and trailing bytes matter
    // most, and longer ones thin out.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t n = 0; n + offset <= data.size(); n += 1 + n / 16)
            ASSERT_EQ(reader::BitwiseCrc24(data.data() + offset, n),
                      static_cast<uint32_t>(Crc24({data.data() + offset, n})))
                << "offset " << offset << " length " << n;
}

// A large buffer is checksummed in parts on several threads and the parts joined; the value is the same at
// every length around where the parts meet, on any number of cores.
TEST(Crc24, LargeBuffersAgreeWithTheBitwiseRuleOnAnyNumberOfCores) {
    std::mt19937 rng(11);
    // The three bytes over 17 MiB keep the largest length from being a multiple of any power of
    // two.
    std::vector<uint8_t> data((size_t{17} << 20) + 3);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng());
    for (const size_t n : {(size_t{400} << 10) - 1, (size_t{400} << 10) + 1, (size_t{3} << 20) + 5, data.size()}) {
        // Computed once a length, outside the loop over cores, since the bitwise rule is slow on
        // megabytes and its value cannot depend on the core count.
        const uint32_t expected = reader::BitwiseCrc24(data.data(), n);
        for (const int cores : {1, 2, 3, CPU_SETSIZE}) {
            // Must stand before the call and live through it, as the number of threads is chosen
            // inside Crc24. CPU_SETSIZE is more than a machine is expected to have, so that pass
            // leaves the cores as they are.
            const CoreLimit limit(cores);
            EXPECT_EQ(expected, static_cast<uint32_t>(Crc24({data.data(), n}))) << n << " bytes, " << cores << " cores";
        }
    }
}

TEST(Integers, PackMostSignificantFirstAndReadBackSigned) {
    // 300 is 0x012C, so its bytes are 00 00 01 2C. The values -1 and INT32_MIN have the top bit
    // set: the first byte must land in the sign bit on the way back, or 80 00 00 00 would not read
    // as INT32_MIN.
    const std::pair<int32_t, std::array<uint8_t, 4>> cases[] = {
        {300, {0x00, 0x00, 0x01, 0x2C}},        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x21CF02, {0x00, 0x21, 0xCF, 0x02}},   {INT32_MIN, {0x80, 0x00, 0x00, 0x00}},
        {INT32_MAX, {0x7F, 0xFF, 0xFF, 0xFF}},  {0, {0, 0, 0, 0}},
        {0x12345678, {0x12, 0x34, 0x56, 0x78}},
    };
    for (const auto& [value, bytes] : cases) {
        EXPECT_EQ(bytes, LongToBytes(value)) << value;
        EXPECT_EQ(value, BytesToLong(bytes[0], bytes[1], bytes[2], bytes[3])) << value;
    }
}

// Expected keys computed with an independent MD5 iteration over the password bytes and the salt.
TEST(DeriveKey, KnownKeys) {
    const std::vector<uint8_t> counting{0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<uint8_t> other{0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
    struct Case {
        std::u16string password;
        const std::vector<uint8_t>& salt;
        int32_t iterations;
        const char* key;
    };
    // The rows for 1 and 0 iterations share one key, which fixes that a count below 2 still hashes
    // once. The last password has two letters outside ASCII, so its key holds only while
    // windows-1252 is the current code page.
    const Case cases[] = {
        {u"lanterns", counting, 1024, "B7986CE297A581F8457471E335CE67A0"},
        {u"", counting, 1024, "0125ABB9E924C944B4E2373A06A5467A"},
        {u"lanterns", counting, 1, "B146F222FCB3A300CBA29EB458DDF0FE"},
        {u"lanterns", counting, 0, "B146F222FCB3A300CBA29EB458DDF0FE"},           // below 2 yields the first digest
        {u"K\u00FCmmel \u20AC", other, 1024, "98B019D4ADD012847190D84E1ABE9E38"}, // windows-1252 bytes
    };
    for (const Case& c : cases) {
        const Bytes key = DeriveKey(c.password, c.salt, 8, c.iterations);
        EXPECT_EQ(c.key, Hex(key)) << "iterations " << c.iterations;
    }
}

// Follows the derivation through the recorded library calls. The first digest is taken over
// password and salt, 3 + 8 = 11 bytes here; later ones have the previous 16-byte digest in front,
// 27 bytes in all.
TEST(DeriveKey, HashesOncePerIterationAndWipesItsBuffersInOrder) {
    const std::vector<uint8_t> salt(8, 0x11);
    for (const int32_t iterations : {1, 2, 1024}) {
        // Each pass needs a fresh record, because the number of hashes and the list of wipes are
        // compared exactly, not as minimums.
        recording::Start();
        const Bytes key = DeriveKey(u"abc", salt, 8, iterations);
        ASSERT_EQ(16u, key.size());
        const auto md5 = recording::CallsOf("MD5_BytesHash");
        ASSERT_EQ(static_cast<size_t>(iterations), md5.size());
        EXPECT_EQ(3 + 8, md5.front().length);
        if (iterations > 1) {
            EXPECT_EQ(16 + 3 + 8, md5.back().length);
        }
        std::vector<int64_t> wiped;
        for (const auto& w : recording::CallsOf("WIPE_Data"))
            wiped.push_back(w.length);
        // The list is the same for one iteration as for 1024: the 27-byte hash input, a digest,
        // the 3 password bytes and a digest again. A change to the order or number of wipes in
        // DeriveKey has to be matched here.
        EXPECT_EQ((std::vector<int64_t>{16 + 3 + 8, 16, 3, 16}), wiped);
        // The last wipe covers 16 bytes, the size of a key. Were that buffer the one returned, the
        // caller would receive an overwritten key.
        EXPECT_NE(recording::CallsOf("WIPE_Data").back().buffer, key.data()) << "the caller's key is a separate copy";
    }
}

// A password that does not convert gives an empty key, not one made from substitute characters:
// otherwise different passwords could end up with the same key. Callers therefore have to check
// for an empty result.
TEST(DeriveKey, RefusesAPasswordTheCodePageCannotHold) {
    const std::vector<uint8_t> salt(8, 0);
    EXPECT_TRUE(DeriveKey(u"\u65E5\u672C", salt, 8, 1024).empty());
    EXPECT_TRUE(DeriveKey(u"a\xD800", salt, 8, 1024).empty()) << "lone surrogate";
}

TEST(Base64Adapters, EncodeInOneLineAndDecodeWhatTheyEncode) {
    recording::Start();
    EXPECT_EQ("", Base64FromBytes({}));
    EXPECT_TRUE(recording::Calls().empty()) << "no bytes: no library call";

    // 200 bytes make 66 full groups and one of two bytes, 67 groups of four characters, hence 268
    // with padding. The multiplier 37 is odd, so the 200 values are all different.
    std::vector<uint8_t> data(200);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 37);
    const std::string text = Base64FromBytes(data);
    EXPECT_EQ(268u, text.size());
    EXPECT_EQ(std::string::npos, text.find_first_of("\r\n "));
    const Bytes back = BytesFromBase64(text);
    EXPECT_EQ(data, std::vector<uint8_t>(back.data(), back.data() + back.size()));
    EXPECT_TRUE(BytesFromBase64("").empty());
    // The first group alone would decode to "ABC", but one more character carries just 6 bits,
    // less than a byte. The whole text is refused, with no partial result.
    EXPECT_TRUE(BytesFromBase64("QUJD\r\nR").empty()) << "a last group of one character";
}

// The decryptor hands the body to the decoder as UTF-16, where it once handed over a single-byte copy in which
// every unit outside ASCII was a byte the decoder skips. Both ways give the same bytes, or both fail.
TEST(Base64Adapters, TheBodyAsUtf16DecodesAsItsSingleByteCopyDid) {
    // Rebuilds the single-byte form to compare with. Units from 0x80 up all become the byte 0x80,
    // which is outside the Base64 alphabet; cutting them to their low byte would turn U+0141 into
    // 0x41, the letter A.
    const auto singleByte = [](std::u16string_view text) {
        std::string out;
        for (const char16_t c : text)
            out += static_cast<char>(c < 0x80 ? c : 0x80);
        return out;
    };
    struct Case {
        const char* what;
        std::u16string text;
        int bytes; // what both decode to, -1 for a refusal
    };
    // Counts follow from the characters that are used before any padding: "QU\r\nJDREVG\nR0g" has
    // 11, two groups and three more, so 6 + 2 = 8 bytes. In "QU=JD" decoding ends at the padding,
    // and QU alone gives 1. The NUL row passes its length, since a plain literal would end at the
    // NUL, and the lone surrogate is split into two literals because the D after it would be read
    // as another hex digit.
    const Case cases[] = {
        {"empty", u"", -1},
        {"line breaks only", u"\r\n\r\n", -1},
        {"one group", u"QUJD", 3},
        {"one group and two characters", u"QUJDRA", 4},
        {"one group and three characters", u"QUJDREU", 5},
        {"a last group of one character", u"QUJD\r\nR", -1},
        {"one character", u"Q", -1},
        {"padding", u"QUJDRA==", 4},
        {"padding only", u"====", -1},
        {"padding first", u"=QUJD", -1},
        {"a single padding character", u"QUJDREU=", 5},
        {"data after the padding", u"QUJDRA==QUJD", 4},
        {"a lone character after the padding", u"QUJD=R", 3},
        {"padding inside a group", u"QU=JD", 1},
        {"lines of other lengths", u"QU\r\nJDREVG\nR0g", 8},
        {"quoted lines", u"> QUJD\r\n> REVG\r\n", 6},
        {"blanks, tabs and punctuation", u" \tQ.U,J;D:!?-", 3},
        {"a NUL unit", std::u16string(u"QU\0JD", 5), 3},
        {"Latin-1 letters", u"Q\u00C9UJ\u00FFD", 3},
        // Units whose low byte is an alphabet letter: a narrowing that kept the low byte would read them.
        {"units with an alphabet letter as low byte", u"Q\u0141UJ\u0130D\u4E41", 3},
        {"fullwidth letters", u"\uFF31\uFF35QUJD", 3},
        {"a surrogate pair", u"QU\U0001D400JD", 3},
        {"a lone surrogate",
         u"QUJ\xD800"
         u"D",
         3},
        {"the last unit", u"QUJD\uFFFF", 3},
        {"nothing but characters outside the alphabet", u"\u00E9\u4E00\uFF21 .,", -1},
    };
    for (const auto& [what, text, bytes] : cases) {
        recording::Start();
        const Bytes fromUtf16 = BytesFromBase64(std::u16string_view(text));
        // Taken before the second decoding, whose own calls would otherwise be added to the record
        // and hide a UTF-16 path that made none.
        const std::vector<std::string> utf16Calls = recording::Ops();
        const Bytes fromSingleByte = BytesFromBase64(singleByte(text));
        EXPECT_EQ(std::vector<uint8_t>(fromSingleByte.data(), fromSingleByte.data() + fromSingleByte.size()),
                  std::vector<uint8_t>(fromUtf16.data(), fromUtf16.data() + fromUtf16.size()))
            << what;
        // A refusal shows as an empty result, so -1 is compared as size 0. The number pins the
        // result itself, as two decoders wrong in the same way would still agree.
        EXPECT_EQ(bytes < 0 ? 0u : static_cast<size_t>(bytes), fromUtf16.size()) << what;
        EXPECT_FALSE(utf16Calls.empty()) << what << ": the library's decoder does the work";
    }
}

// Every code page test starts and ends under the default code page.
class CodePages : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running under some other code page.
    void SetUp() override { ASSERT_TRUE(SetCodePage("windows-1252")); }
    // Also runs when an assertion ends a test early. The code page is shared by the whole program,
    // and tests outside this fixture, such as KnownKeys, count on windows-1252.
    void TearDown() override { SetCodePage("windows-1252"); }
};

TEST_F(CodePages, UnknownNamesAreRefusedAndTheCurrentOneStays) {
    EXPECT_EQ("windows-1252", CodePage());
    EXPECT_FALSE(SetCodePage("no-such-code-page"));
    EXPECT_EQ("windows-1252", CodePage());
}

// Texts become bytes one ASCII byte a character, without state, or the armour and the format break: other
// encodings are refused like unknown names.
TEST_F(CodePages, OnlyCodePagesThatKeepAsciiAsItselfAreTaken) {
    for (const char* name :
         {"windows-1250", "windows-1251", "windows-1253", "windows-874", "iso-8859-1", "ISO-8859-15", "windows-932",
          "windows-936", "windows-949", "windows-950", "UTF-8", "utf8", "US-ASCII", "ibm-437"}) {
        EXPECT_TRUE(SetCodePage(name)) << name;
        // The name comes back as it was given, so "utf8" is not turned into "UTF-8".
        EXPECT_EQ(name, CodePage());
        // Backslash and tilde are in the text because some East Asian encodings give those two
        // byte values to other characters.
        EXPECT_EQ(u"Plain ASCII ~\\", DecryptText(EncryptText(u"Plain ASCII ~\\", u"pw"), u"pw")) << name;
    }
    // The loop above leaves its last code page in place; the refusals below are checked against a
    // known current one.
    ASSERT_TRUE(SetCodePage("windows-1252"));
    for (const char* name : {"UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF-7", "SCSU", "BOCU-1", "CESU-8",
                             "ISO-2022-JP", "HZ", "ibm-037", "ibm-930", "no-such-code-page", ""}) {
        EXPECT_FALSE(SetCodePage(name)) << name;
        EXPECT_EQ("windows-1252", CodePage()) << name;
    }
}

TEST_F(CodePages, FirstUnrepresentableNamesTheFirstCharacterThatDoesNotConvert) {
    const std::u16string longAscii(5000, u'a');
    // A pair whose halves straddle the first run of characters tried at once.
    const std::u16string straddling = std::u16string(4095, u'a') + u"\U0001F600";
    struct Row {
        const char* codePage;
        std::u16string text;
        std::optional<char32_t> first;
    };
    // Where several characters fail, the earliest counts: U+4E2D comes before U+03A9 in the fourth
    // row. A surrogate pair is reported as one code point, a lone half as its own value.
    const Row rows[] = {
        {"windows-1252", u"", std::nullopt},
        {"windows-1252", u"caf\u00E9 \u20AC", std::nullopt},
        {"windows-1252", u"\u039A\u03B1\u03BB\u03B7", U'\u039A'},
        {"windows-1252", u"ok \u00E9 \u4E2D\u03A9", U'\u4E2D'},
        {"windows-1252", u"smile \U0001F600", U'\U0001F600'},
        {"windows-1252", std::u16string(u"lone ") + char16_t{0xD800} + u"x", char32_t{0xD800}},
        {"windows-1252", longAscii + u"\u03A9" + longAscii, U'\u03A9'},
        {"windows-1252", straddling, U'\U0001F600'},
        {"windows-1253", u"\u039A\u03B1\u03BB\u03B7 \u00E9", U'\u00E9'},
        {"windows-932", u"\u65E5\u672C\u8A9E", std::nullopt},
        {"windows-932", u"\u65E5 \uF86F", U'\uF86F'}, // a one-way mapping: it would come back as U+2116
        {"UTF-8", straddling + u"\u4E2D", std::nullopt},
        {"UTF-8", std::u16string(u"a") + char16_t{0xDC00}, char32_t{0xDC00}},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(SetCodePage(row.codePage));
        EXPECT_EQ(row.first, FirstUnrepresentable(row.text)) << row.codePage << " text of " << row.text.size();
        // The encryptor signals refusal by an empty result, which is what this compares, so the
        // row with empty text is left out.
        if (!row.text.empty()) {
            EXPECT_EQ(row.first.has_value(), EncryptText(row.text, u"pw").empty()) << "agrees with the encryptor";
        }
    }
}

TEST_F(CodePages, EveryCharacterThatConvertsComesBackUnchanged) {
    for (const char* name : {"windows-1252", "windows-932"}) {
        ASSERT_TRUE(SetCodePage(name));
        int converted = 0;
        for (char32_t c = 1; c < 0x10000; ++c) {
            // Surrogates are halves of characters, not characters, so they are passed over here.
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const std::u16string text(1, static_cast<char16_t>(c));
            Bytes bytes;
            if (!BytesFromText(text, bytes))
                continue;
            ++converted;
            ASSERT_EQ(text, TextFromBytes(bytes)) << name << " U+" << std::hex << static_cast<uint32_t>(c);
        }
        // Characters that do not convert are skipped above, so a conversion that refused
        // everything would pass the loop without one comparison. This count rules that out.
        EXPECT_GT(converted, 200) << name;
    }
}

TEST_F(CodePages, UndefinedBytesReadAsReplacementCharacters) {
    const std::vector<uint8_t> defined{'a', 0x80, 0x81};
    EXPECT_EQ(u"a\u20AC\u0081", TextFromBytes(defined)) << "windows-1252 defines 0x81 as U+0081, as Windows does";
    ASSERT_TRUE(SetCodePage("windows-1253"));
    // 0xD2 has no character in windows-1253. The b behind it must survive: one bad byte costs one
    // replacement character and does not end the text.
    const std::vector<uint8_t> undefined{'a', 0xD2, 'b'};
    EXPECT_EQ(u"a\uFFFDb", TextFromBytes(undefined));
    ASSERT_TRUE(SetCodePage("windows-932"));
    const std::vector<uint8_t> broken{'a', 0x82}; // a lead byte with no trail byte
    EXPECT_EQ(u"a\uFFFD", TextFromBytes(broken));
}

// Single-byte code pages convert by tables, the default's built into the program and the others read out of
// ICU; they must agree with ICU's strict conversion for every byte and every UTF-16 unit. "cp1252" is an alias
// that ICU opens as windows-1252, by a name that does not pick the built-in tables.
TEST_F(CodePages, SingleByteTablesAgreeWithTheConverter) {
    for (const char* name : {"windows-1252", "Windows_1252", "cp1252", "windows-1250", "windows-1251", "windows-1253",
                             "windows-1255", "windows-874", "iso-8859-15"}) {
        ASSERT_TRUE(SetCodePage(name));
        UErrorCode status = U_ZERO_ERROR;
        UConverter* icu = ucnv_open(name, &status);
        ASSERT_TRUE(U_SUCCESS(status)) << name;
        // By default ICU puts in a substitute for what it cannot convert and reports success. With
        // the stop callbacks it returns an error instead, which is how the loops below tell a gap
        // in the code page from a real mapping.
        ucnv_setFromUCallBack(icu, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(icu, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            UChar out[2];
            status = U_ZERO_ERROR;
            // A failed conversion can leave the converter in the middle of something, so it is
            // reset before each byte.
            ucnv_resetToUnicode(icu);
            const int32_t n = ucnv_toUChars(icu, out, 2, &in, 1, &status);
            // A byte that ICU refuses is expected as U+FFFD, the replacement TextFromBytes gives
            // for it.
            const std::u16string expected = U_SUCCESS(status) && n == 1 ? std::u16string(1, out[0]) : u"\uFFFD";
            const std::vector<uint8_t> byte{static_cast<uint8_t>(b)};
            ASSERT_EQ(expected, TextFromBytes(byte)) << name << " byte " << b;
        }
        // Surrogate units are included here: alone they are an error to ICU, so BytesFromText has
        // to refuse them as well.
        for (uint32_t c = 0; c < 0x10000; ++c) {
            const char16_t in = static_cast<char16_t>(c);
            char out[4];
            status = U_ZERO_ERROR;
            ucnv_resetFromUnicode(icu);
            const int32_t n = ucnv_fromUChars(icu, out, 4, &in, 1, &status);
            const bool converts = U_SUCCESS(status) && n == 1;
            Bytes bytes;
            ASSERT_EQ(converts, BytesFromText(std::u16string_view(&in, 1), bytes)) << name << " U+" << std::hex << c;
            if (converts) {
                ASSERT_EQ(static_cast<uint8_t>(out[0]), bytes[0]) << name << " U+" << std::hex << c;
            }
        }
        ucnv_close(icu);
    }
}

// A large text is converted in parts on several threads: every byte lands where its character stands, and one
// character without a byte fails the whole text wherever it stands, at either end or where two parts meet.
TEST_F(CodePages, LargeTextsConvertWholeAndFailOnOneCharacterAnywhere) {
    struct Row {
        const char* codePage;
        char16_t other;    // a character outside ASCII that the page has
        uint8_t otherByte; // its byte there
    };
    const Row rows[] = {{"windows-1252", u'\u00E9', 0xE9}, {"windows-1251", u'\u0416', 0xC6}};
    // 3,145,735 characters, an odd number, so that the text does not divide evenly among an even
    // number of threads.
    const size_t n = (size_t{3} << 20) + 7;
    for (const Row& row : rows) {
        ASSERT_TRUE(SetCodePage(row.codePage));
        std::u16string text(n, u'a');
        std::vector<uint8_t> expected(n, 'a');
        for (size_t i = 0; i < n; ++i) {
            // Every 997th character is outside ASCII, starting at index 5. As 997 is odd, these
            // fall at ever different places within blocks of 8, 16 or 32 characters, which a
            // converter may handle at once.
            if (i % 997 == 5) {
                text[i] = row.other;
                expected[i] = row.otherByte;
            } else if (i % 61 == 0) {
                // Runs through printable ASCII, from the space to the tilde (32 to 126). Index 61
                // gives 32 + 61 = 93, a closing bracket. A part written to the wrong place would
                // show, which a text of nothing but a's could not reveal.
                text[i] = static_cast<char16_t>(u' ' + i % 95);
                expected[i] = static_cast<uint8_t>(' ' + i % 95);
            }
        }
        Bytes bytes;
        ASSERT_TRUE(BytesFromText(text, bytes)) << row.codePage;
        // Has to come before the comparison, which reads n bytes from the result whatever its
        // size.
        ASSERT_EQ(n, bytes.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.data())) << row.codePage;

        // Both ends, the middle and places around the thirds, where parts may meet.
        for (const size_t at : {size_t{0}, n / 3 - 1, n / 3, n / 2, 2 * n / 3 + 1, n - 1}) {
            // A new copy each time, so that exactly one character is at fault. Neither code page
            // has U+4E2D.
            std::u16string broken = text;
            broken[at] = u'\u4E2D';
            EXPECT_FALSE(BytesFromText(broken, bytes)) << row.codePage << " at " << at;
            // The same buffer still held the n bytes of the successful conversion on the first
            // pass: a failing call must empty it, not leave old or half-converted bytes.
            EXPECT_TRUE(bytes.empty());
        }
    }
}
