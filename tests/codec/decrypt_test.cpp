// SPDX-License-Identifier: MIT
// The reader: it finds the armour wherever it stands in a pasted text, refuses every malformed, tampered or
// wrongly keyed message with the empty result, by the rule of the format that it breaks, after wiping exactly
// the buffers that held data, and gives back every text the writer sealed.
#include "codec/basHushfold.h"
#include "codec/decrypt.h"
#include "parallel/workers.h"
#include "tests/support/core_limit.h"
#include "tests/support/crafted_message.h"
#include "tests/support/message_reader.h"
#include "tests/support/process_status.h"
#include "tests/support/recording_veltrix.h"
#include "tests/support/thread_starts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace basHushfold;
using crafted::ByteVector;
using Reason = format::Refusal;

namespace {

const std::u16string password = u"lanterns";
const std::u16string shortText = u"Meet me under the old bridge at nine.\r\nBring the lanterns.";
const ByteVector shortBytes = crafted::Latin1(shortText);

// Decrypts with a fresh recording, so that the calls seen are this decryption's alone. Both texts are passed
// as exactly sized heap copies, so a read past either end is caught by the address sanitizer.
template <class Call>
auto Recorded(Call call, std::u16string_view text, std::u16string_view pw, recording::Forced forced) {
    const auto textCopy = std::make_unique<char16_t[]>(text.size());
    const auto passwordCopy = std::make_unique<char16_t[]>(pw.size());
    std::copy(text.begin(), text.end(), textCopy.get());
    std::copy(pw.begin(), pw.end(), passwordCopy.get());
    recording::Start(std::move(forced));
    return call(std::u16string_view(textCopy.get(), text.size()), std::u16string_view(passwordCopy.get(), pw.size()));
}

// Through the codec's interface, which gives the text alone.
std::u16string Decrypt(std::u16string_view text, std::u16string_view pw = password, recording::Forced forced = {}) {
    return Recorded([](auto t, auto p) { return DecryptText(t, p); }, text, pw, std::move(forced));
}

// Through the reader that also tells which rule refused.
Decryption Read(std::u16string_view text, std::u16string_view pw = password, recording::Forced forced = {}) {
    return Recorded([](auto t, auto p) { return DecryptMessage(t, p, INT32_MAX); }, text, pw, std::move(forced));
}

std::string_view Name(Reason reason) { return format::RefusalName(reason); }

std::u16string Replaced(std::u16string text, std::u16string_view from, std::u16string_view to) {
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each line of the text (lines ended by CR LF) rewritten by edit(line, index).
std::u16string EachLine(std::u16string_view text,
                        const std::function<std::u16string(std::u16string_view, size_t)>& edit) {
    std::u16string out;
    size_t index = 0;
    for (size_t at = 0; at < text.size(); ++index) {
        size_t end = text.find(u"\r\n", at);
        if (end == std::u16string_view::npos)
            end = text.size();
        out += edit(text.substr(at, end - at), index);
        at = end + 2;
    }
    return out;
}

// The furthest layer a refused decryption reached, seen from the primitives it called; it fixes which
// buffers held data and so which must be wiped.
enum class Reached {
    nothing,   // no primitive called at all
    decoding,  // only the Base64 decoder
    header,    // binary message decoded, refused before the key
    cipher,    // block decrypted, refused before inflation
    inflation, // inflated
};

// Where each refusal stands among the layers, as the format's order of checks has it.
Reached ReachedBy(Reason reason) {
    switch (reason) {
    case Reason::emptyText:
    case Reason::noBeginLine:
    case Reason::noDashBehindBegin:
    case Reason::dashesReachEnd:
    case Reason::noEndLine:
    case Reason::bodyTooLong: return Reached::nothing;
    case Reason::bodyDecodesToNothing: return Reached::decoding;
    case Reason::badSignature:
    case Reason::messageTooShort:
    case Reason::nonZeroByte:
    case Reason::wrongVersion:
    case Reason::keyNotDerived: return Reached::header;
    case Reason::cipherFailed:
    case Reason::wrongMarker:
    case Reason::wrongKind:
    case Reason::blockTooShort:
    case Reason::negativeCompressedLength:
    case Reason::negativeTextLength:
    case Reason::compressedBeyondBlock:
    case Reason::lengthsDisagree:
    case Reason::paddingTooShort:
    case Reason::paddingMarkWrong:
    case Reason::compressedLengthZero:
    case Reason::textLengthZero:
    case Reason::textBeyondInflation:
    case Reason::textBeyondLimit:
    case Reason::outOfMemory: // for the text's bytes, before the inflation
        return Reached::cipher;
    case Reason::inflationFailed:
    case Reason::checksumMismatch:
    case Reason::textNotConverted:
    case Reason::none: break;
    }
    return Reached::inflation;
}

struct Crafted {
    std::u16string text;
    int64_t c = 0; // the length fields as written, for the wipe lengths
    int64_t n = 0;
};

Crafted Sealed(const crafted::PlainBlock& block, const crafted::Header& header = {}) {
    return {crafted::Armour(crafted::Seal(block.Bytes(), password, header)), block.c, block.n};
}
Crafted SealedBytes(const ByteVector& block) { return {crafted::Armour(crafted::Seal(block, password))}; }
Crafted Armoured(const ByteVector& binaryMessage) { return {crafted::Armour(binaryMessage)}; }

crafted::PlainBlock GoodBlock(int randomBlocks = 0) { return crafted::BlockFor(shortBytes, randomBlocks); }
template <class Edit> Crafted SealedWith(Edit edit) {
    crafted::PlainBlock block = GoodBlock();
    edit(block);
    return Sealed(block);
}

const std::u16string& ValidArmour() {
    static const std::u16string armour = crafted::ArmouredMessage(shortBytes, password);
    return armour;
}

// The threads of this process, once no more than `expected` are left or a second has passed: a thread that
// has been joined may still be listed for a moment while the kernel finishes its exit.
size_t ThreadsOfThisProcess(size_t expected = 1) {
    for (int tries = 0;; ++tries) {
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        const auto count = static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
        if (count <= expected || tries == 1000)
            return count;
        usleep(1000);
    }
}

size_t Count(const std::vector<std::string>& ops, const std::string& op) {
    return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
}

void ExpectReached(Reached reached) {
    const std::vector<std::string> ops = recording::Ops();
    switch (reached) {
    case Reached::nothing:
        EXPECT_TRUE(ops.empty()) << ops.size() << " primitive calls, the first " << ops.front();
        return;
    case Reached::decoding:
        EXPECT_FALSE(ops.empty());
        EXPECT_EQ(ops.size(), Count(ops, "CNV_BytesFromB64Str")) << "only the decoder may have run";
        return;
    case Reached::header:
        EXPECT_EQ(2u, Count(ops, "CNV_BytesFromB64Str"));
        EXPECT_EQ(0u, Count(ops, "MD5_BytesHash")) << "no key derived for a refused header";
        EXPECT_EQ(0u, Count(ops, "BLF_BytesMode"));
        return;
    case Reached::cipher:
        EXPECT_EQ(1u, Count(ops, "BLF_BytesMode"));
        EXPECT_EQ(0u, Count(ops, "ZLIB_Inflate"));
        return;
    case Reached::inflation: EXPECT_EQ(1u, Count(ops, "ZLIB_Inflate")); return;
    }
}

const recording::Call* LastCallOf(const std::string& op) {
    const auto& calls = recording::Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op == op)
            return &*it;
    return nullptr;
}

// The wipes the decryptor itself made: every WIPE_Data call except the four key derivation makes of its own
// buffers right after its MD5 rounds.
std::vector<recording::Call> DecryptorWipes() {
    const auto& calls = recording::Calls();
    size_t derivationWipesFrom = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].op == "MD5_BytesHash")
            derivationWipesFrom = i + 1;
    std::vector<recording::Call> out;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (i >= derivationWipesFrom && i < derivationWipesFrom + 4) {
            EXPECT_EQ("WIPE_Data", calls[i].op) << "key derivation wipes its four buffers right after hashing";
            continue;
        }
        if (calls[i].op == "WIPE_Data")
            out.push_back(calls[i]);
    }
    return out;
}

// The buffers that a decryption which reached this far must have wiped, in order: binary message (M bytes),
// key (16), block buffer (L = M - 12), compressed data (C), output (N). Where the recording shows which buffer
// a primitive used, the wipe must be of that same buffer.
void ExpectWipes(Reached reached, int64_t m, int64_t c, int64_t n) {
    struct Expected {
        const char* buffer;
        int64_t length;
        const recording::Call* user; // the call that filled or used it, if recorded
    };
    std::vector<Expected> expected;
    if (reached >= Reached::header)
        expected.push_back({"binary message", m, LastCallOf("CNV_BytesFromB64Str")});
    if (reached >= Reached::cipher) {
        expected.push_back({"key", 16, nullptr});
        expected.push_back({"block buffer", m - 12, LastCallOf("BLF_BytesMode")});
    }
    if (reached >= Reached::inflation) {
        expected.push_back({"compressed data", c, nullptr});
        expected.push_back({"output", n, LastCallOf("ZLIB_Inflate")});
    }
    const std::vector<recording::Call> wipes = DecryptorWipes();
    ASSERT_EQ(expected.size(), wipes.size()) << "number of buffers wiped";
    for (size_t i = 0; i < wipes.size(); ++i) {
        EXPECT_EQ(expected[i].length, wipes[i].length) << expected[i].buffer;
        if (expected[i].user) {
            EXPECT_EQ(expected[i].user->buffer, wipes[i].buffer) << expected[i].buffer << " is not the buffer wiped";
        }
    }
}

// The Blowfish parts' wipes of their copies of the message's blocks, each on the thread that ran the part: none
// when the block was decrypted whole, else one per part, on as many threads, one of them the caller's, all
// while the cipher call runs. Returns the number of parts.
size_t ExpectPartWipes() {
    const auto& calls = recording::Calls();
    std::vector<recording::Call> wipes;
    std::vector<size_t> where;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].op == "WipeScratch") {
            wipes.push_back(calls[i]);
            where.push_back(i);
        }
    if (wipes.empty())
        return 1;
    EXPECT_GE(wipes.size(), 2u) << "a block decrypted in one part copies nothing";
    std::vector<std::thread::id> threads;
    for (const recording::Call& w : wipes) {
        EXPECT_EQ(8, w.length) << "one IV of a part";
        threads.push_back(w.thread);
    }
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(threads.end(), std::adjacent_find(threads.begin(), threads.end())) << "two parts on one thread";
    EXPECT_EQ(1, std::count(threads.begin(), threads.end(), std::this_thread::get_id()));
    const auto cipher = static_cast<size_t>(LastCallOf("BLF_BytesMode") - calls.data());
    for (size_t k = 0; k < where.size(); ++k)
        EXPECT_EQ(cipher + 1 + k, where[k]) << "a part's wipe outside the cipher call";
    return wipes.size();
}

struct Refusal {
    const char* name;
    std::function<Crafted()> make;
    Reason reason;
    recording::Forced forced = {};
    std::u16string password = ::password;
};

// Returns the number of parts the block was decrypted in.
size_t ExpectRefused(const Refusal& row) {
    SCOPED_TRACE(row.name);
    const Crafted crafted = row.make();
    const int64_t m = static_cast<int64_t>(crafted::BinaryOf(crafted.text).size());
    EXPECT_EQ(u"", Decrypt(crafted.text, row.password, row.forced)) << "outwardly the empty text alone";
    const Decryption read = Read(crafted.text, row.password, row.forced);
    EXPECT_EQ(Name(row.reason), Name(read.refusal));
    EXPECT_EQ(u"", read.text);
    ExpectReached(ReachedBy(row.reason));
    ExpectWipes(ReachedBy(row.reason), m, crafted.c, crafted.n);
    const size_t parts = ExpectPartWipes();
    recording::Start(); // nothing stays forced for the messages crafted next
    return parts;
}

} // namespace

TEST(DecryptText, RefusesTextsWithoutAFindableArmourWithoutCallingAnything) {
    const std::u16string& valid = ValidArmour();
    const Refusal rows[] = {
        {"empty text", [] { return Crafted{u""}; }, Reason::emptyText},
        {"no armour at all", [] { return Crafted{u"Dear Bob,\r\nsee you at noon.\r\n"}; }, Reason::noBeginLine},
        {"armour lines in lower case",
         [&] {
             return Crafted{Replaced(Replaced(valid, u"-----BEGIN HUSHFOLD-----", u"-----begin hushfold-----"),
                                     u"-----END HUSHFOLD-----", u"-----end hushfold-----")};
         },
         Reason::noBeginLine},
        {"text ends with the BEGIN prefix", [] { return Crafted{u"Here it comes: -----BEGIN HUSHFOLD"}; },
         Reason::noDashBehindBegin},
        {"no dash behind the BEGIN prefix", [] { return Crafted{u"-----BEGIN HUSHFOLD message\r\nSFVGRUxMTw==\r\n"}; },
         Reason::noDashBehindBegin},
        {"dash run reaches the last character", [] { return Crafted{u"Hi\r\n-----BEGIN HUSHFOLD-----"}; },
         Reason::dashesReachEnd},
        {"single dash is the last character", [] { return Crafted{u"-----BEGIN HUSHFOLD notes -"}; },
         Reason::dashesReachEnd},
        {"no END line", [&] { return Crafted{Replaced(valid, u"-----END HUSHFOLD-----\r\n", u"")}; },
         Reason::noEndLine},
        {"END line shorter by a dash",
         [&] { return Crafted{Replaced(valid, u"-----END HUSHFOLD-----", u"-----END HUSHFOLD----")}; },
         Reason::noEndLine},
        {"END line only before the armour",
         [&] { return Crafted{u"-----END HUSHFOLD-----\r\n" + Replaced(valid, u"-----END HUSHFOLD-----\r\n", u"")}; },
         Reason::noEndLine},
        // The first dash behind the prefix is then the END line's own, and no END line follows it.
        {"BEGIN line without its dashes",
         [&] { return Crafted{Replaced(valid, u"-----BEGIN HUSHFOLD-----", u"-----BEGIN HUSHFOLD")}; },
         Reason::noEndLine},
        {"body of line breaks only",
         [] { return Crafted{u"-----BEGIN HUSHFOLD-----\r\n\r\n\n\r-----END HUSHFOLD-----\r\n"}; },
         Reason::bodyDecodesToNothing},
        {"body of one Base64 character",
         [] { return Crafted{u"-----BEGIN HUSHFOLD-----\r\nQ\r\n-----END HUSHFOLD-----\r\n"}; },
         Reason::bodyDecodesToNothing},
        {"body of padding only",
         [] { return Crafted{u"-----BEGIN HUSHFOLD-----\r\n====\r\n-----END HUSHFOLD-----\r\n"}; },
         Reason::bodyDecodesToNothing},
        {"body outside the alphabet",
         [] { return Crafted{u"-----BEGIN HUSHFOLD-----\r\n> \t.,;:!? \u00E9\u4E00\r\n-----END HUSHFOLD-----\r\n"}; },
         Reason::bodyDecodesToNothing},
    };
    for (const Refusal& row : rows)
        ExpectRefused(row);
}

TEST(DecryptText, RefusesABadMessageHeaderWipingOnlyTheBinaryMessage) {
    const auto withHeader = [](auto edit) {
        return [edit] {
            crafted::Header header;
            edit(header);
            return Sealed(GoodBlock(), header);
        };
    };
    ByteVector fourteen(14, 0x11);
    std::copy_n(ByteVector{0x48, 0x55, 0xFC, 0x00}.begin(), 4, fourteen.begin());
    const Refusal rows[] = {
        {"one-byte message", [] { return Armoured({0x48}); }, Reason::messageTooShort},
        {"two-byte message", [] { return Armoured({0x48, 0x55}); }, Reason::messageTooShort},
        {"fourteen-byte message with a good header", [&] { return Armoured(fourteen); }, Reason::messageTooShort},
        {"first signature byte", withHeader([](crafted::Header& h) { h.signature0 = 'h'; }), Reason::badSignature},
        {"second signature byte", withHeader([](crafted::Header& h) { h.signature1 = 'V'; }), Reason::badSignature},
        {"zero byte not zero", withHeader([](crafted::Header& h) { h.zero = 0x01; }), Reason::nonZeroByte},
        {"version byte one below", withHeader([](crafted::Header& h) { h.version = 0xFB; }), Reason::wrongVersion},
        {"version byte one above", withHeader([](crafted::Header& h) { h.version = 0xFD; }), Reason::wrongVersion},
        {"version byte of an older format", withHeader([](crafted::Header& h) { h.version = 0x03; }),
         Reason::wrongVersion},
        // The key cannot be derived from a password the code page cannot hold; nothing but the message is held.
        {"password outside the code page",
         [] { return Sealed(GoodBlock()); },
         Reason::keyNotDerived,
         {},
         u"\u4E00\u4E8C"},
    };
    for (const Refusal& row : rows)
        ExpectRefused(row);
}

TEST(DecryptText, RefusesABadPlainBlockWipingMessageKeyAndBlock) {
    using Block = crafted::PlainBlock;
    const Refusal rows[] = {
        {"block not a whole number of cipher blocks", [] { return SealedBytes(ByteVector(20, 0x5A)); },
         Reason::cipherFailed},
        {"block of three bytes", [] { return SealedBytes({0x5A, 0x04, 0x00}); }, Reason::cipherFailed},
        {"cipher reports failure", [] { return Sealed(GoodBlock()); }, Reason::cipherFailed,
         recording::ForceBlowfish(-1)},
        {"marker byte", [] { return SealedWith([](Block& b) { b.marker = 0x5B; }); }, Reason::wrongMarker},
        {"kind byte", [] { return SealedWith([](Block& b) { b.kind = 0x03; }); }, Reason::wrongKind},
        {"block of eight bytes has no length fields",
         [] { return SealedBytes({0x5A, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}); }, Reason::blockTooShort},
        {"C the most negative integer", [] { return SealedWith([](Block& b) { b.c = INT32_MIN; }); },
         Reason::negativeCompressedLength},
        {"C minus one", [] { return SealedWith([](Block& b) { b.c = -1; }); }, Reason::negativeCompressedLength},
        {"N minus one", [] { return SealedWith([](Block& b) { b.n = -1; }); }, Reason::negativeTextLength},
        {"N the most negative integer", [] { return SealedWith([](Block& b) { b.n = INT32_MIN; }); },
         Reason::negativeTextLength},
        {"C one beyond L",
         [] { return SealedWith([](Block& b) { b.c = static_cast<int32_t>(b.Bytes().size()) + 1; }); },
         Reason::compressedBeyondBlock},
        {"C equal to L", [] { return SealedWith([](Block& b) { b.c = static_cast<int32_t>(b.Bytes().size()); }); },
         Reason::lengthsDisagree},
        {"C one more than the data", [] { return SealedWith([](Block& b) { b.c += 1; }); }, Reason::lengthsDisagree},
        {"C one less than the data", [] { return SealedWith([](Block& b) { b.c -= 1; }); }, Reason::lengthsDisagree},
        {"last byte P changed", [] { return SealedWith([](Block& b) { b.padding.back() += 8; }); },
         Reason::lengthsDisagree},
        // L = 10 + C + 3 + P holds in the next two; only the rule that P is at least 8 refuses them. With
        // P = 7 a reader that checked the 8 leading bytes first would read past the block.
        {"P of seven",
         [] {
             Block b;
             b.data = {1, 2, 3, 4};
             b.c = 4;
             b.n = 9;
             b.padding = ByteVector(7, 7);
             return Sealed(b);
         },
         Reason::paddingTooShort},
        {"P of zero",
         [] {
             Block b;
             b.data = {1, 2, 3};
             b.c = 3;
             b.n = 9;
             b.crc = 0x123400; // its low byte is the last byte of the block
             return Sealed(b);
         },
         Reason::paddingTooShort},
        {"first padding byte", [] { return SealedWith([](Block& b) { b.padding[0] ^= 0x01; }); },
         Reason::paddingMarkWrong},
        {"eighth padding byte", [] { return SealedWith([](Block& b) { b.padding[7] ^= 0x80; }); },
         Reason::paddingMarkWrong},
        {"C zero",
         [] {
             return SealedWith([](Block& b) {
                 b.data.clear();
                 b.c = 0;
                 b.padding = crafted::PaddingFor(0, 0);
             });
         },
         Reason::compressedLengthZero},
        {"N zero", [] { return SealedWith([](Block& b) { b.n = 0; }); }, Reason::textLengthZero},
        {"N one beyond 1032 times C", [] { return SealedWith([](Block& b) { b.n = 1032 * b.c + 1; }); },
         Reason::textBeyondInflation},
        {"N the largest integer", [] { return SealedWith([](Block& b) { b.n = INT32_MAX; }); },
         Reason::textBeyondInflation},
    };
    for (const Refusal& row : rows)
        ExpectRefused(row);
}

TEST(DecryptText, RefusesFailedInflationOrChecksumWipingAllFiveBuffers) {
    using Block = crafted::PlainBlock;
    const Refusal rows[] = {
        {"compressed data not a zlib stream",
         [] { return SealedWith([](Block& b) { std::fill(b.data.begin(), b.data.end(), 0xFF); }); },
         Reason::inflationFailed},
        {"compressed data cut short",
         [] {
             return SealedWith([](Block& b) {
                 b.data.resize(b.data.size() / 2);
                 b.c = static_cast<int32_t>(b.data.size());
                 b.padding = crafted::PaddingFor(b.c, 0);
             });
         },
         Reason::inflationFailed},
        {"inflation needs more room than N", [] { return SealedWith([](Block& b) { b.n -= 1; }); },
         Reason::inflationFailed},
        {"stored CRC low bit", [] { return SealedWith([](Block& b) { b.crc ^= 0x000001; }); },
         Reason::checksumMismatch},
        {"stored CRC high bit", [] { return SealedWith([](Block& b) { b.crc ^= 0x800000; }); },
         Reason::checksumMismatch},
        // The checksum covers all N bytes of the output, the zeros the inflation left unwritten included.
        {"CRC of the inflated bytes alone when they are fewer than N",
         [] { return SealedWith([](Block& b) { b.n += 5; }); }, Reason::checksumMismatch},
        // The highest ratio deflate can reach is still let through to the inflation (which then comes short).
        {"N exactly 1032 times C", [] { return SealedWith([](Block& b) { b.n = 1032 * b.c; }); },
         Reason::checksumMismatch},
    };
    for (const Refusal& row : rows)
        ExpectRefused(row);
}

// A decryption that gets through makes exactly these calls in this order and wipes all five buffers.
TEST(DecryptText, SuccessfulDecryptionCallsThePrimitivesInOrderAndWipesEverything) {
    const crafted::PlainBlock block = GoodBlock(3);
    const std::u16string armour = crafted::Armour(crafted::Seal(block.Bytes(), password));
    const int64_t m = static_cast<int64_t>(crafted::BinaryOf(armour).size());
    const int64_t l = m - 12;

    ASSERT_EQ(shortText, Decrypt(armour));
    const auto& calls = recording::Calls();
    std::vector<std::string> expected = {"CNV_BytesFromB64Str", "CNV_BytesFromB64Str"};
    expected.insert(expected.end(), 1024, "MD5_BytesHash");
    expected.insert(expected.end(), 4, "WIPE_Data");
    expected.insert(expected.end(), {"BLF_BytesMode", "ZLIB_Inflate"});
    expected.insert(expected.end(), 5, "WIPE_Data");
    ASSERT_EQ(expected, recording::Ops());

    // The body handed to the decoder runs from behind the BEGIN line's dashes up to the END line.
    const size_t bodyStart = armour.find(u"-----BEGIN HUSHFOLD-----") + 24;
    const auto bodyLength = static_cast<int64_t>(armour.find(u"-----END HUSHFOLD-----") - bodyStart);
    EXPECT_EQ(bodyLength, calls[0].length);
    EXPECT_EQ(0, calls[0].capacity) << "size query first";
    EXPECT_EQ(bodyLength, calls[1].length);
    EXPECT_EQ(m, calls[1].capacity) << "then into exactly the bytes the query reported";

    const recording::Call& blf = calls[2 + 1024 + 4];
    EXPECT_EQ(l, blf.length);
    EXPECT_EQ(0, blf.capacity) << "direction 0, decrypt";
    const recording::Call& inflate = calls[2 + 1024 + 4 + 1];
    EXPECT_EQ(block.c, inflate.length);
    EXPECT_EQ(block.n, inflate.capacity);
    ExpectWipes(Reached::inflation, m, block.c, block.n);
}

namespace {

// Printable ASCII drawn at random: it compresses little, so the message is about as long as the text.
ByteVector PrintableBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    ByteVector out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(0x20 + rng() % 95);
    return out;
}

} // namespace

namespace {

// The block of a correct message of the bytes, whose deflate stream is made of stored blocks: its length follows
// the text's byte for byte, so that a test can place it on either side of where a primitive starts threads.
crafted::PlainBlock StoredBlockFor(const ByteVector& bytes) {
    crafted::PlainBlock block;
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    block.data.resize(length);
    EXPECT_EQ(Z_OK, compress2(block.data.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), 0));
    block.data.resize(length);
    block.c = static_cast<int32_t>(length);
    block.n = static_cast<int32_t>(bytes.size());
    block.crc = static_cast<int32_t>(reader::BitwiseCrc24(bytes.data(), bytes.size()));
    block.padding = crafted::PaddingFor(block.c, 0);
    return block;
}

// The ops recorded, without the primitives' wipes of their own working memory.
std::vector<std::string> CodecOps() {
    std::vector<std::string> ops = recording::Ops();
    ops.erase(std::remove(ops.begin(), ops.end(), "WipeScratch"), ops.end());
    return ops;
}

// Text sizes whose blocks lie a few bytes either side of where the block is decrypted in parts (96 KiB), the
// body decoded in parts (160 Ki characters), the checksum taken in parts (400 KiB), and far beyond.
const size_t largeSizes[] = {size_t{60} << 10,         (size_t{96} << 10) - 48,  (size_t{96} << 10) + 8,
                             (size_t{120} << 10) - 40, (size_t{120} << 10) + 40, (size_t{400} << 10) - 1,
                             (size_t{400} << 10) + 1,  (size_t{3} << 20) + 7};

} // namespace

// A large message is decoded, decrypted, checksummed and wiped on several threads inside the primitives, from
// the sizes where the threads start to pay on: the codec still makes the same calls in the same order, wipes
// the same five buffers, and gives the same text on one core, on two and on all; each thread that decrypted a
// part wiped its copy of the message.
TEST(DecryptText, LargeMessagesGiveTheirTextAndTheSameCallsOnAnyNumberOfCores) {
    for (const size_t n : largeSizes) {
        const ByteVector bytes = PrintableBytes(n, static_cast<uint32_t>(n));
        const crafted::PlainBlock block = StoredBlockFor(bytes);
        const std::u16string armour = crafted::Armour(crafted::Seal(block.Bytes(), password));
        const auto m = static_cast<int64_t>(crafted::BinaryOf(armour).size());
        const std::u16string text(bytes.begin(), bytes.end());
        size_t partsOnAll = 0;
        for (const int cores : {1, 2, CPU_SETSIZE}) {
            SCOPED_TRACE(std::to_string(n) + " bytes, block of " + std::to_string(block.Bytes().size()) + ", on " +
                         std::to_string(cores) + " cores");
            const CoreLimit limit(cores);
            ASSERT_TRUE(Decrypt(armour) == text);
            std::vector<std::string> expected = {"CNV_BytesFromB64Str", "CNV_BytesFromB64Str"};
            expected.insert(expected.end(), 1024, "MD5_BytesHash");
            expected.insert(expected.end(), 4, "WIPE_Data");
            expected.insert(expected.end(), {"BLF_BytesMode", "ZLIB_Inflate"});
            expected.insert(expected.end(), 5, "WIPE_Data");
            EXPECT_EQ(expected, CodecOps());
            ExpectWipes(Reached::inflation, m, block.c, block.n);
            const size_t parts = ExpectPartWipes();
            EXPECT_LE(parts, static_cast<size_t>(std::min(cores, parallel::WorkerCount())));
            if (cores == CPU_SETSIZE)
                partsOnAll = parts;
        }
        if (parallel::WorkerCount() > 1 && block.Bytes().size() >= (size_t{200} << 10)) {
            EXPECT_GT(partsOnAll, 1u) << n << " bytes: a large block is decrypted in parts";
        }
        if (block.Bytes().size() < (size_t{96} << 10)) {
            EXPECT_EQ(1u, partsOnAll) << n << " bytes: a small block is decrypted whole";
        }
    }
}

// Every check of the reader holds for a message whose block is decrypted, decoded and checksummed in parts:
// a refusal wipes the same buffers on any number of cores, every part's thread its copy of the message, and
// leaves no thread behind.
TEST(DecryptText, LargeMessagesAreRefusedAlikeOnAnyNumberOfCores) {
    using Block = crafted::PlainBlock;
    const ByteVector bytes = PrintableBytes(size_t{600} << 10, 21);
    const Block good = StoredBlockFor(bytes);
    const auto edited = [&good](auto edit) {
        return [&good, edit] {
            Block b = good;
            edit(b);
            return Sealed(b);
        };
    };
    const Refusal rows[] = {
        {"wrong password", [&] { return Sealed(good); }, Reason::wrongMarker, {}, u"lantern"},
        {"marker byte", edited([](Block& b) { b.marker ^= 1; }), Reason::wrongMarker},
        {"C one less than the data", edited([](Block& b) { b.c -= 1; }), Reason::lengthsDisagree},
        {"last padding byte", edited([](Block& b) { b.padding.back() ^= 0x40; }), Reason::lengthsDisagree},
        {"N one beyond 1032 times C", edited([](Block& b) { b.n = 1032 * b.c + 1; }), Reason::textBeyondInflation},
        {"inflation needs more room than N", edited([](Block& b) { b.n -= 1; }), Reason::inflationFailed},
        {"stored data not a zlib stream", edited([](Block& b) { b.data[0] ^= 0x0F; }), Reason::inflationFailed},
        {"a text byte in the middle of the stream", edited([](Block& b) { b.data[b.data.size() / 2] ^= 1; }),
         Reason::inflationFailed},
        {"stored CRC", edited([](Block& b) { b.crc ^= 0x000100; }), Reason::checksumMismatch},
    };
    // Counted after a first decryption on threads: a sanitizer's runtime starts a thread of its own with the first.
    EXPECT_FALSE(Decrypt(Sealed(good).text).empty());
    const size_t threads = ThreadsOfThisProcess(SIZE_MAX);
    for (const int cores : {1, CPU_SETSIZE}) {
        SCOPED_TRACE(std::to_string(cores) + " cores");
        const CoreLimit limit(cores);
        for (const Refusal& row : rows) {
            const size_t parts = ExpectRefused(row);
            EXPECT_LE(ThreadsOfThisProcess(threads), threads) << row.name << ": a thread left behind";
            if (cores == CPU_SETSIZE && parallel::WorkerCount() > 1) {
                EXPECT_GT(parts, 1u) << row.name << ": the block is decrypted in parts";
            }
        }
    }
}

#ifdef HUSHFOLD_THREAD_STARTS
// Any thread start of a large decryption may fail, one alone or every one from it on: the calling thread then
// does the missing threads' share itself. The call still gives the text, makes the same calls, wipes the same
// buffers and every Blowfish part its copy of the message, and returns with no thread of its own left.
TEST(DecryptText, AnyThreadThatCannotStartChangesNothingButTheThreadsUsed) {
    using threadStarts::Failing;
    if (parallel::WorkerCount() < 2)
        GTEST_SKIP() << "one core: no thread is ever started";
    const ByteVector bytes = PrintableBytes(size_t{2} << 20, 31);
    const crafted::PlainBlock block = StoredBlockFor(bytes);
    const std::u16string armour = crafted::Armour(crafted::Seal(block.Bytes(), password));
    const auto m = static_cast<int64_t>(crafted::BinaryOf(armour).size());
    const std::u16string text(bytes.begin(), bytes.end());
    const size_t threads = ThreadsOfThisProcess();
    threadStarts::Fail(Failing::none);
    ASSERT_TRUE(Decrypt(armour) == text);
    const int starts = threadStarts::Asked();
    ASSERT_GT(starts, 4) << "a large decryption starts threads in several primitives";
    const std::vector<std::string> ops = CodecOps();
    const size_t parts = ExpectPartWipes();
    ASSERT_GT(parts, 1u);
    for (const Failing how : {Failing::one, Failing::fromOn})
        for (int k = 0; k < starts; ++k) {
            SCOPED_TRACE((how == Failing::one ? "start " : "every start from ") + std::to_string(k) + " failing");
            threadStarts::Fail(how, k);
            const bool same = Decrypt(armour) == text;
            threadStarts::Fail(Failing::none);
            EXPECT_TRUE(same);
            EXPECT_EQ(threads, ThreadsOfThisProcess(threads));
            EXPECT_EQ(ops, CodecOps());
            ExpectWipes(Reached::inflation, m, block.c, block.n);
            // The parts are the same; those of a thread that did not start ran on the calling thread.
            const std::vector<recording::Call> partWipes = recording::CallsOf("WipeScratch");
            EXPECT_EQ(parts, partWipes.size());
            for (const recording::Call& w : partWipes)
                EXPECT_EQ(8, w.length);
        }
    threadStarts::Fail(Failing::fromOn, 0);
    EXPECT_TRUE(Decrypt(armour) == text) << "no thread at all";
    EXPECT_EQ(parts, recording::CallsOf("WipeScratch").size());
    threadStarts::Fail(Failing::none);
}
#endif

// With a length limit, a message whose stated text is longer is refused before any memory is taken for the text,
// and the caller learns the stated length; a message at the limit, or refused for another reason, is not.
TEST(DecryptTextWithLimit, RefusesALongerTextBeforeInflatingAndTellsItsLength) {
    const ByteVector zeros(100000, 0);
    const crafted::PlainBlock real = crafted::BlockFor(zeros);
    crafted::PlainBlock largest; // the most a 32-bit length can state, within what deflate could expand to
    largest.data.assign(static_cast<size_t>(INT32_MAX / 1032 + 1), 0x5C);
    largest.c = static_cast<int32_t>(largest.data.size());
    largest.n = INT32_MAX;
    largest.padding = crafted::PaddingFor(largest.c, 0);

    for (const crafted::PlainBlock* block : {&real, static_cast<const crafted::PlainBlock*>(&largest)}) {
        const std::u16string armour = crafted::Armour(crafted::Seal(block->Bytes(), password));
        const auto m = static_cast<int64_t>(crafted::BinaryOf(armour).size());
        int32_t stated = 0;
        recording::Start();
        EXPECT_EQ(u"", DecryptText(armour, password, block->n - 1, &stated));
        EXPECT_EQ(block->n, stated);
        ExpectReached(Reached::cipher);
        ExpectWipes(Reached::cipher, m, block->c, block->n);
        EXPECT_EQ(u"", DecryptText(armour, password, block->n - 1)) << "the stated length is optional";
        EXPECT_EQ(Name(Reason::textBeyondLimit), Name(DecryptMessage(armour, password, block->n - 1).refusal));
    }

    const std::u16string armour = crafted::Armour(crafted::Seal(real.Bytes(), password));
    int32_t stated = 0;
    EXPECT_EQ(std::u16string(zeros.size(), u'\0'), DecryptText(armour, password, real.n, &stated));
    EXPECT_EQ(0, stated) << "a text within the limit";
    EXPECT_EQ(u"", DecryptText(armour, u"wrong password", 10, &stated));
    EXPECT_EQ(0, stated) << "a wrong password reveals no length";
}

TEST(DecryptText, FindsTheArmourWhereverItStandsAndHoweverItsLinesAreBroken) {
    const ByteVector binary = crafted::Seal(GoodBlock(2).Bytes(), password);
    const std::u16string armour = crafted::Armour(binary);
    const std::u16string other = crafted::ArmouredMessage(crafted::Latin1(u"another text"), password);
    const auto lineEnds = [&](std::u16string_view a, std::initializer_list<std::u16string_view> ends) {
        const std::vector<std::u16string_view> cycle(ends);
        return EachLine(a, [&](std::u16string_view line, size_t i) {
            return std::u16string(line) + std::u16string(cycle[i % cycle.size()]);
        });
    };
    const std::pair<const char*, std::u16string> cases[] = {
        {"as written", armour},
        {"inside a mail", u"From: Alice\r\nSubject: tonight\r\n\r\nBob, here it is -- as agreed:\r\n\r\n" + armour +
                              u"\r\nCheers,\r\n-- \r\nAlice\r\n"},
        {"first of two armours", armour + u"\r\n" + other},
        {"without the final line break", armour.substr(0, armour.size() - 2)},
        {"BEGIN line with further words",
         Replaced(armour, u"-----BEGIN HUSHFOLD-----", u"-----BEGIN HUSHFOLD MESSAGE, format 3-----")},
        {"BEGIN line with a longer run of dashes",
         Replaced(armour, u"-----BEGIN HUSHFOLD-----", u"-----BEGIN HUSHFOLD------------")},
        {"BEGIN line with a single closing dash",
         Replaced(armour, u"-----BEGIN HUSHFOLD-----", u"-----BEGIN HUSHFOLD-")},
        {"body lines of one character", crafted::Armour(binary, 1)},
        {"body lines of seven characters", crafted::Armour(binary, 7)},
        {"body lines of 64 characters", crafted::Armour(binary, 64)},
        {"body lines of 76 characters", crafted::Armour(binary, 76)},
        {"body on one line", crafted::Armour(binary, 0)},
        {"quoted in a reply",
         EachLine(armour, [](std::u16string_view line, size_t) { return u"> " + std::u16string(line) + u"\r\n"; })},
        {"quoted twice",
         EachLine(armour, [](std::u16string_view line, size_t) { return u">> " + std::u16string(line) + u"\r\n"; })},
        {"trailing spaces and tabs",
         EachLine(armour, [](std::u16string_view line,
                             size_t i) { return std::u16string(line) + (i % 2 ? u" \t " : u"\t") + u"\r\n"; })},
        {"blank lines between body lines", Replaced(armour, u"\r\n", u"\r\n\r\n")},
        {"line feeds only", lineEnds(armour, {u"\n"})},
        {"carriage returns only", lineEnds(armour, {u"\r"})},
        {"mixed line ends", lineEnds(armour, {u"\r\n", u"\n", u"\r", u"\n\r"})},
        // Characters the code page lacks, or that a best-fit conversion would turn into alphabet letters
        // (fullwidth A, L with stroke, e acute), are skipped by the decoder like any other non-alphabet one.
        {"characters outside the alphabet in the body",
         EachLine(armour,
                  [](std::u16string_view line, size_t i) {
                      return std::u16string(line) + (i == 2 ? u"\uFF21\u0141\u00E9\u4E00\u00A0" : u"") + u"\r\n";
                  })},
    };
    for (const auto& [what, text] : cases)
        EXPECT_EQ(shortText, Decrypt(text)) << what;
}

// Only the padding length and its 8 leading bytes are checked: the random blocks and the fill bytes may hold
// anything.
TEST(DecryptText, AcceptsAnyRandomBlocksAndFillBytes) {
    const std::pair<const char*, std::function<void(ByteVector&)>> cases[] = {
        {"random blocks all zero", [](ByteVector& p) { std::fill(p.begin() + 8, p.begin() + 64, 0x00); }},
        {"random blocks all 0xFF", [](ByteVector& p) { std::fill(p.begin() + 8, p.begin() + 64, 0xFF); }},
        {"random blocks equal to P", [](ByteVector& p) { std::fill(p.begin() + 8, p.begin() + 64, p.back()); }},
        {"fill bytes before the last one changed", [](ByteVector& p) { std::fill(p.begin() + 64, p.end() - 1, 0xA5); }},
        {"everything behind the leading bytes but the last changed",
         [](ByteVector& p) { std::iota(p.begin() + 8, p.end() - 1, uint8_t{1}); }},
    };
    for (const auto& [what, edit] : cases) {
        crafted::PlainBlock block = GoodBlock(7);
        edit(block.padding);
        EXPECT_EQ(shortText, Decrypt(Sealed(block).text)) << what;
    }
}

// Every P from 8 to 255 that makes L = 13 + C + P is accepted, though the writer makes only 9 to 72.
TEST(DecryptText, AcceptsPaddingLengthsTheWriterNeverMakes) {
    for (const int p : {8, 73, 100, 200, 255}) {
        // A prefix of the text whose compressed length fits this P into whole cipher blocks.
        bool found = false;
        for (size_t k = shortText.size(); k > 0 && !found; --k) {
            const ByteVector plain = crafted::Latin1(shortText.substr(0, k));
            crafted::PlainBlock block = crafted::BlockFor(plain);
            if ((13 + block.c + p) % 8 != 0)
                continue;
            found = true;
            block.padding.assign(static_cast<size_t>(p), 0x3C);
            std::fill_n(block.padding.begin(), 8, static_cast<uint8_t>(p));
            block.padding.back() = static_cast<uint8_t>(p);
            EXPECT_EQ(shortText.substr(0, k), Decrypt(Sealed(block).text)) << "P = " << p;
        }
        EXPECT_TRUE(found) << "no prefix fits P = " << p;
    }
}

// An inflation that yields fewer than N bytes is not refused for that alone: the unwritten bytes stay zero and
// the checksum over all N of them decides.
TEST(DecryptText, AcceptsAnInflationShorterThanNWhoseChecksumCoversTheZeros) {
    crafted::PlainBlock block = GoodBlock();
    ByteVector zeroFilled = shortBytes;
    zeroFilled.resize(shortBytes.size() + 7, 0x00);
    block.n = static_cast<int32_t>(zeroFilled.size());
    block.crc = Crc24(zeroFilled);
    EXPECT_EQ(shortText + std::u16string(7, u'\0'), Decrypt(Sealed(block).text));
}

namespace {

// The characters windows-1252 can hold (the five bytes it leaves undefined have none).
const std::u16string& CodePageCharacters() {
    static const std::u16string chars = [] {
        std::u16string s;
        for (char16_t c = 0x00; c < 0x80; ++c)
            s += c;
        s += u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D"
             u"\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178";
        for (char16_t c = 0xA0; c != 0x100; ++c)
            s += c;
        return s;
    }();
    return chars;
}

std::u16string RandomText(std::mt19937& rng, size_t length) {
    const std::u16string& chars = CodePageCharacters();
    std::u16string s;
    s.reserve(length);
    while (s.size() < length) {
        if (rng() % 16 == 0 && s.size() + 2 <= length)
            s += u"\r\n";
        else
            s += chars[rng() % chars.size()];
    }
    return s;
}

// Mostly short texts, some of a few thousand characters, and now and then one of up to 100,000.
size_t RandomLength(std::mt19937& rng) {
    const uint32_t kind = rng() % 200;
    if (kind == 0)
        return 1 + rng() % 100000;
    if (kind < 20)
        return 1 + rng() % 5000;
    return 1 + rng() % 200;
}

// Each key derivation is 1024 hashes. The sanitizer build, unoptimised, runs the long loops a quarter as often:
// it is there for memory faults, which show in the first hundreds of rounds as well as in thousands.
#if defined(__SANITIZE_ADDRESS__)
constexpr int manyRounds = 500;
#else
constexpr int manyRounds = 2000;
#endif

uint32_t Seed() {
    if (const char* s = std::getenv("HUSHFOLD_TEST_SEED"))
        return static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

} // namespace

TEST(DecryptRoundTrip, RandomTextsUnderRandomPasswordsComeBack) {
    const uint32_t seed = Seed();
    SCOPED_TRACE("HUSHFOLD_TEST_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int i = 0; i < manyRounds; ++i) {
        const std::u16string plaintext = RandomText(rng, i == 0 ? 100000 : i == 1 ? 1 : RandomLength(rng));
        const std::u16string pw = RandomText(rng, 1 + rng() % 40);
        recording::Start();
        const std::u16string armour = EncryptText(plaintext, pw);
        ASSERT_FALSE(armour.empty()) << "round " << i << ": " << plaintext.size() << " characters not encrypted";
        ASSERT_TRUE(Decrypt(armour, pw) == plaintext)
            << "round " << i << ": " << plaintext.size() << " characters under a password of " << pw.size();
    }
}

// The most compressible text deflate knows gets near the highest ratio; the bound on N must let it through.
TEST(DecryptRoundTrip, HighlyCompressibleTextComesBack) {
    const std::u16string plaintext(4 << 20, u'A');
    EXPECT_TRUE(Decrypt(EncryptText(plaintext, password)) == plaintext);
}

class DecryptUnderCodePage : public testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(SetCodePage("windows-1252")); }
};

TEST_F(DecryptUnderCodePage, DoubleByteTextAndPasswordComeBack) {
    ASSERT_TRUE(SetCodePage("windows-932"));
    const std::u16string plaintext = u"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3067\u3059\u3002\r\n"
                                     u"\u4E8C\u884C\u76EE ABC \uFF76\uFF85";
    const std::u16string pw = u"\u5408\u8A00\u8449";
    const std::u16string armour = EncryptText(plaintext, pw);
    ASSERT_FALSE(armour.empty());
    EXPECT_EQ(plaintext, Decrypt(armour, pw));
    EXPECT_EQ(u"", Decrypt(armour, u"\u5408\u8A00")) << "wrong password";
}

// The message records no code page: read under another one, the same bytes are that code page's characters.
TEST_F(DecryptUnderCodePage, BytesAreReadThroughTheCodePageInForceWhenDecrypting) {
    ASSERT_TRUE(SetCodePage("windows-932"));
    const std::u16string armour = EncryptText(u"\u65E5\u672C", password); // Shift-JIS 93 FA 96 7B
    ASSERT_FALSE(armour.empty());
    ASSERT_TRUE(SetCodePage("windows-1252"));
    EXPECT_EQ(u"\u201C\u00FA\u2013{", Decrypt(armour));
}

// Every single-bit change of the binary message either lands in bytes the reader does not examine (and the
// text comes back unchanged) or is refused: no other text ever comes out.
TEST(DecryptTamper, EverySingleBitFlipGivesTheTextOrNothing) {
    recording::Start(recording::ForceRngLong(7)); // the most random padding blocks, the most unexamined bytes
    const std::u16string armour = EncryptText(shortText, password);
    const ByteVector binary = crafted::BinaryOf(armour);
    ASSERT_FALSE(binary.empty());
    ASSERT_EQ(shortText, Decrypt(armour));

    size_t unchanged = 0, refused = 0, other = 0;
    std::string others;
    for (size_t bit = 0; bit < binary.size() * 8; ++bit) {
        ByteVector flipped = binary;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << bit % 8);
        const std::u16string result = Decrypt(crafted::Armour(flipped));
        if (result.empty()) {
            ++refused;
        } else if (result == shortText) {
            ++unchanged;
        } else {
            ++other;
            others += ' ';
            others += std::to_string(bit);
        }
    }
    const std::string counts = std::to_string(unchanged) + " flips gave the text back, " + std::to_string(refused) +
                               " were refused, " + std::to_string(other) + " gave another text (bits" + others + ")";
    EXPECT_EQ(0u, other) << counts;
    EXPECT_GT(refused, 0u) << counts;
    EXPECT_GT(unchanged, 0u) << counts << "; flips inside the random padding blocks must not be refused";
    // A flip in a cipher block changes its own plain block wholesale and one bit of the next, so it can only
    // go unnoticed where a whole plain block lies in the 56 random bytes and fewer than 8 fill bytes.
    EXPECT_LE(unchanged, 7u * 64u) << counts;
}

TEST(DecryptWrongPassword, ThousandsOfWrongPasswordsAllGiveNothing) {
    const std::u16string armour = crafted::ArmouredMessage(shortBytes, password);
    ASSERT_EQ(shortText, Decrypt(armour));
    std::vector<std::u16string> wrong = {u"",          u"Lanterns", u"lantern",  u"lanterns ",   u" lanterns",
                                         u"lanternss", u"LANTERNS", u"lanterms", u"lanterns\r\n"};
    const uint32_t seed = Seed();
    SCOPED_TRACE("HUSHFOLD_TEST_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    while (wrong.size() < static_cast<size_t>(manyRounds)) {
        std::u16string pw = rng() % 2 ? RandomText(rng, 1 + rng() % 24) : password;
        if (pw == password) // a near miss: one character changed
            pw[rng() % pw.size()] = CodePageCharacters()[rng() % CodePageCharacters().size()];
        if (pw != password)
            wrong.push_back(pw);
    }
    size_t accepted = 0;
    for (const std::u16string& pw : wrong)
        accepted += !Decrypt(armour, pw).empty();
    EXPECT_EQ(0u, accepted) << "of " << wrong.size() << " wrong passwords";
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Caps this process's address space at what it uses now plus the headroom.
void CapAddressSpace(size_t headroom) {
    const rlimit cap{static_cast<rlim_t>(StatusKiB("VmSize")) * 1024 + headroom, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &cap);
}
} // namespace

// An N that the inflation bound lets through but the memory cannot serve fails cleanly. The child process
// runs with its address space capped, so the allocation is sure to fail.
TEST(DecryptTextDeathTest, RefusesAnUncompressedLengthThatCannotBeAllocated) {
    crafted::PlainBlock block;
    block.data.assign(512 * 1024, 0x5C);
    block.c = static_cast<int32_t>(block.data.size());
    block.n = 1032 * block.c; // 541 MB, within the bound
    block.padding = crafted::PaddingFor(block.c, 0);
    const std::u16string armour = crafted::Armour(crafted::Seal(block.Bytes(), password));
    const auto m = static_cast<int64_t>(crafted::BinaryOf(armour).size());

    EXPECT_EXIT(
        {
            CapAddressSpace(size_t{256} << 20);
            const Decryption read = Read(armour);
            EXPECT_EQ(Name(Reason::outOfMemory), Name(read.refusal));
            ExpectReached(ReachedBy(read.refusal));
            ExpectWipes(ReachedBy(read.refusal), m, block.c, block.n);
            std::_Exit(read.text.empty() && !testing::Test::HasFailure() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

#if !defined(__SANITIZE_THREAD__) // the sanitizer reserves more address space than the caps below leave

// Under a cap on the address space some threads cannot be started, each needing a stack, or some buffer cannot
// be had. Whatever fails, the call gives the text or the empty result, and returns with no thread of its own
// left. Each cap is tried in a child process, from its own address space on.
TEST(DecryptTextDeathTest, UnderAnyAddressSpaceCapGivesTheTextOrNothingAndLeavesNoThread) {
    if (parallel::WorkerCount() < 2)
        GTEST_SKIP() << "one core: no thread is ever started";
    const ByteVector bytes = PrintableBytes(size_t{3} << 20, 12);
    const std::u16string armour = crafted::ArmouredMessage(bytes, password);
    const std::u16string text(bytes.begin(), bytes.end());
    enum Outcome { opened = 0, refused = 1, wrong = 2, threadLeft = 3 };
    std::vector<int> outcomes;
    for (size_t headroom = 0; headroom <= (size_t{96} << 20); headroom += size_t{6} << 20) {
        int outcome = -1;
        EXPECT_EXIT(
            {
                CapAddressSpace(headroom);
                const std::u16string result = DecryptText(armour, password);
                const Outcome o = ThreadsOfThisProcess() != 1 ? threadLeft
                                  : result.empty()            ? refused
                                  : result == text            ? opened
                                                              : wrong;
                std::_Exit(o);
            },
            [&outcome](int status) {
                outcome = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return outcome == opened || outcome == refused;
            },
            "")
            << "headroom " << (headroom >> 20) << " MiB";
        outcomes.push_back(outcome);
    }
    EXPECT_NE(outcomes.end(), std::find(outcomes.begin(), outcomes.end(), refused)) << "no cap was tight enough";
    EXPECT_NE(outcomes.end(), std::find(outcomes.begin(), outcomes.end(), opened)) << "no cap was loose enough";
}
#endif
#endif
