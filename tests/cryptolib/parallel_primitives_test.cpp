// SPDX-License-Identifier: MIT
// The primitives that split a large buffer across threads give what one thread gives, wherever the parts meet,
// and leave no cipher state behind in any of their threads.
#include "cryptolib/basVeltrix.h"
#include "cryptolib/blowfish_parts.h"
#include "cryptolib/gcrypt_init.h"
#include "parallel/workers.h"
#include "secret/locked_pages.h"
#include "tests/support/core_limit.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace basVeltrix;

namespace {

constexpr size_t MiB = size_t{1} << 20;
constexpr int allCores = CPU_SETSIZE;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

const std::vector<uint8_t> key = RandomBytes(16, 1);
const std::vector<uint8_t> iv = RandomBytes(8, 2);

std::vector<uint8_t> Encrypted(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> data = plain;
    EXPECT_EQ(0, BLF_BytesMode(data.data(), data.data(), static_cast<int32_t>(data.size()), key.data(), 16, -1, "CBC",
                               iv.data()));
    return data;
}

// ---------------------------------------------------------------------------------------------------------
// Every allocation libgcrypt makes, seen from allocation hooks put in front of the program's own: a cipher
// handle's memory must come from secret memory and hold nothing but zeros when it is given back, whichever
// thread closes it.

struct Freed {
    size_t size = 0;
    bool zeros = false;
    bool secret = false;
};

struct GcryptMemory {
    std::mutex mutex;
    std::map<const void*, size_t> live;
    bool watching = false;
    std::vector<Freed> freed; // while watching

    void Add(void* p, size_t n) {
        if (!p)
            return;
        const std::lock_guard lock(mutex);
        live[p] = n;
    }
    void Remove(void* p) {
        const std::lock_guard lock(mutex);
        const auto it = live.find(p);
        if (it == live.end())
            return;
        if (watching) {
            const auto* bytes = static_cast<const uint8_t*>(p);
            freed.push_back({it->second, std::all_of(bytes, bytes + it->second, [](uint8_t b) { return b == 0; }),
                             secret::PagesBlockLength(p) > 0});
        }
        live.erase(it);
    }
};

GcryptMemory& Memory() {
    static GcryptMemory memory;
    return memory;
}

// As the program's own hooks (cryptolib/gcrypt_init.cpp) do, with every block recorded.
void* Allocate(size_t n) {
    void* p = std::malloc(n);
    Memory().Add(p, n);
    return p;
}
void* AllocateSecure(size_t n) {
    void* p = secret::AllocatePages(n);
    Memory().Add(p, n);
    return p;
}
int IsSecure(const void* p) { return secret::PagesBlockLength(p) > 0 ? 1 : 0; }
void Free(void* p) {
    Memory().Remove(p);
    if (!secret::FreePages(p))
        std::free(p);
}
void* Reallocate(void* p, size_t n) {
    const size_t length = secret::PagesBlockLength(p);
    if (length == 0) {
        Memory().Remove(p);
        void* q = std::realloc(p, n);
        Memory().Add(q, n);
        return q;
    }
    void* q = AllocateSecure(n);
    if (q) {
        std::memcpy(q, p, std::min(length, n));
        Free(p);
    }
    return q;
}

// In place once the program's own initialisation has run, which the first test finds done.
const bool hooked = [] {
    EnsureGcrypt();
    gcry_set_allocation_handler(Allocate, AllocateSecure, IsSecure, Reallocate, Free);
    return true;
}();

// The blocks of at least a Blowfish key schedule (4168 bytes) given back during work().
template <class Work> std::vector<Freed> FreedSchedules(Work work) {
    {
        const std::lock_guard lock(Memory().mutex);
        Memory().freed.clear();
        Memory().watching = true;
    }
    work();
    const std::lock_guard lock(Memory().mutex);
    Memory().watching = false;
    std::vector<Freed> out;
    for (const Freed& f : Memory().freed)
        if (f.size >= 4168)
            out.push_back(f);
    return out;
}

} // namespace

// Parts of every size around where they meet, on as many threads as parts or fewer.
TEST(BlowfishParts, DecryptLikeOneHandleWhereverThePartsMeet) {
    for (const size_t blocks : {1, 2, 3, 7, 8, 9, 63, 64, 65, 1001}) {
        const std::vector<uint8_t> plain = RandomBytes(blocks * 8, static_cast<uint32_t>(blocks));
        const std::vector<uint8_t> cipher = Encrypted(plain);
        for (const int parts : {1, 2, 3, 5, 8, 64}) {
            if (static_cast<size_t>(parts) > blocks)
                continue;
            for (const int threads : {1, 2, parts}) {
                std::vector<uint8_t> data = cipher;
                ASSERT_TRUE(DecryptCbcInParts(data.data(), data.size(), key.data(), 16, iv.data(), parts, threads));
                EXPECT_EQ(plain, data) << blocks << " blocks in " << parts << " parts on " << threads << " threads";
            }
        }
    }
}

TEST(BlowfishParts, RefuseWhatCannotBeSplit) {
    std::vector<uint8_t> data(64);
    EXPECT_FALSE(DecryptCbcInParts(data.data(), 64, key.data(), 16, iv.data(), 0, 1)) << "no parts";
    EXPECT_FALSE(DecryptCbcInParts(data.data(), 64, key.data(), 16, iv.data(), 9, 9)) << "more parts than blocks";
    EXPECT_FALSE(DecryptCbcInParts(data.data(), 60, key.data(), 16, iv.data(), 2, 2)) << "partial block";
    std::vector<uint8_t> large(8 * (maxBlowfishParts + 1));
    EXPECT_FALSE(DecryptCbcInParts(large.data(), large.size(), key.data(), 16, iv.data(), maxBlowfishParts + 1, 2));
}

// A large buffer goes to as many threads as there are cores; on one core it is one handle's work.
TEST(BlowfishParts, LargeBuffersDecryptAlikeOnAnyNumberOfCores) {
    for (const size_t length : {MiB - 8, MiB + 8, 5 * MiB + 40}) {
        const std::vector<uint8_t> plain = RandomBytes(length, static_cast<uint32_t>(length));
        const std::vector<uint8_t> cipher = Encrypted(plain);
        for (const int cores : {1, 2, 3, allCores}) {
            const CoreLimit limit(cores);
            std::vector<uint8_t> data = cipher;
            ASSERT_EQ(0, BLF_BytesMode(data.data(), data.data(), static_cast<int32_t>(length), key.data(), 16, 0, "CBC",
                                       iv.data()));
            EXPECT_TRUE(plain == data) << length << " bytes on " << cores << " cores";
        }
    }
}

// Each part opens a handle of its own, in secret memory, on its own thread; every handle is closed, and its
// memory (the key schedule among it) holds only zeros when libgcrypt gives it back.
TEST(BlowfishParts, EveryPartClosesAndWipesItsHandle) {
    ASSERT_TRUE(hooked);
    const std::vector<uint8_t> cipher = Encrypted(RandomBytes(4096, 3));
    for (const int parts : {1, 2, 5}) {
        std::vector<uint8_t> data = cipher;
        const auto freed = FreedSchedules(
            [&] { EXPECT_TRUE(DecryptCbcInParts(data.data(), data.size(), key.data(), 16, iv.data(), parts, parts)); });
        EXPECT_EQ(static_cast<size_t>(parts), freed.size()) << "one handle per part, " << parts << " parts";
        for (const Freed& f : freed) {
            EXPECT_TRUE(f.zeros) << "a handle of " << f.size << " bytes given back unwiped, " << parts << " parts";
            EXPECT_TRUE(f.secret) << "a handle of " << f.size << " bytes outside secret memory, " << parts << " parts";
        }
    }
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// The Base64 text of bytes, broken into lines of `line` characters, each line quoted and ended as given.
std::u16string Body(const std::vector<uint8_t>& bytes, size_t line, std::u16string_view quote,
                    std::u16string_view end) {
    const auto n = static_cast<int32_t>(bytes.size());
    std::string text(static_cast<size_t>(CNV_B64StrFromBytes(nullptr, 0, bytes.data(), n)), ' ');
    CNV_B64StrFromBytes(text.data(), static_cast<int32_t>(text.size()), bytes.data(), n);
    std::u16string body;
    for (size_t at = 0; at < text.size(); at += line) {
        body += quote;
        const size_t count = std::min(line, text.size() - at);
        body.append(text.begin() + static_cast<std::ptrdiff_t>(at),
                    text.begin() + static_cast<std::ptrdiff_t>(at + count));
        body += end;
    }
    return body;
}

// The decoder's two calls; nothing when either fails.
std::vector<uint8_t> Decoded(std::u16string_view text) {
    uint8_t scratch = 0;
    const int32_t q = CNV_BytesFromB64Str(&scratch, 0, text);
    if (q <= 0)
        return {};
    std::vector<uint8_t> out(static_cast<size_t>(q));
    const int32_t r = CNV_BytesFromB64Str(out.data(), q, text);
    if (r <= 0)
        return {};
    out.resize(static_cast<size_t>(r));
    return out;
}

} // namespace

// A large body is counted and decoded in parts: its bytes come back on any number of cores, whatever lines
// and characters between them the parts meet in, and whatever the length of the final group.
TEST(Base64Parts, LargeBodiesDecodeAlikeOnAnyNumberOfCores) {
    struct Shape {
        const char* what;
        size_t line;
        std::u16string_view quote, end;
    };
    const Shape shapes[] = {
        {"lines of 60", 60, u"", u"\r\n"},
        {"one line", SIZE_MAX, u"", u""},
        {"quoted lines of 61", 61, u"> ", u"\n"},
        {"lines of 7 with characters outside ASCII", 7, u"\u0141\uFF21", u" \u00E9\r\n"},
    };
    for (const size_t length : {3 * MiB, 3 * MiB + 1, 3 * MiB + 2}) {
        const std::vector<uint8_t> bytes = RandomBytes(length, static_cast<uint32_t>(length));
        for (const Shape& shape : shapes) {
            const std::u16string body = Body(bytes, shape.line, shape.quote, shape.end);
            for (const int cores : {1, 2, 3, allCores}) {
                const CoreLimit limit(cores);
                EXPECT_TRUE(Decoded(body) == bytes) << length << " bytes, " << shape.what << ", " << cores << " cores";
            }
        }
    }
}

// The first "=" ends the data, in whichever part it stands; what follows it is never read as data.
TEST(Base64Parts, AnEqualsSignEndsTheDataInWhicheverPartItStands) {
    const std::vector<uint8_t> bytes = RandomBytes(3 * MiB, 4);
    const std::u16string body = Body(bytes, 60, u"", u"\r\n");
    for (const double at : {0.001, 0.3, 0.5, 0.77, 0.999}) {
        // A cut behind a whole line: the bytes of the lines before it.
        const size_t lines = static_cast<size_t>(at * static_cast<double>(body.size())) / 62;
        const std::u16string cut = body.substr(0, lines * 62) + u"=" + body.substr(lines * 62);
        const std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(lines * 45));
        for (const int cores : {1, allCores}) {
            const CoreLimit limit(cores);
            EXPECT_TRUE(Decoded(cut) == expected) << "= after " << lines << " lines, " << cores << " cores";
        }
    }
}

// One alphabet character too many at the end fails, however far the parts reach.
TEST(Base64Parts, ALoneFinalCharacterFailsOnAnyNumberOfCores) {
    std::u16string body = Body(RandomBytes(3 * MiB, 5), 60, u"", u"\r\n");
    body += u"Q\r\n";
    for (const int cores : {1, allCores}) {
        const CoreLimit limit(cores);
        uint8_t scratch = 0;
        EXPECT_LE(CNV_BytesFromB64Str(&scratch, 0, body), 0) << cores << " cores";
        std::vector<uint8_t> out(4 * MiB);
        EXPECT_LE(CNV_BytesFromB64Str(out.data(), static_cast<int32_t>(out.size()), body), 0) << cores << " cores";
    }
}

// ---------------------------------------------------------------------------------------------------------

// A large wipe is done in parts: every byte of the length given is overwritten, and none beyond it.
TEST(WipeParts, OverwriteTheWholeLengthAndNoMore) {
    for (const size_t length : {MiB, 7 * MiB + 3, 40 * MiB + 1}) {
        for (const int cores : {1, allCores}) {
            const CoreLimit limit(cores);
            std::vector<uint8_t> data(length + 2, 0xA5);
            ASSERT_EQ(0, WIPE_Data(data.data() + 1, static_cast<int32_t>(length)));
            EXPECT_EQ(0xA5, data.front());
            EXPECT_EQ(0xA5, data.back());
            EXPECT_TRUE(std::all_of(data.begin() + 1, data.end() - 1, [](uint8_t b) { return b == 0; }))
                << length << " bytes, " << cores << " cores";
        }
    }
}
