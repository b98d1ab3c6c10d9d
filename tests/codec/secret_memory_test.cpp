// SPDX-License-Identifier: MIT
// The codec's secrets lie in locked memory, as the kernel's page flags tell, at the moment each primitive is
// handed them: the password's bytes and every digest on the way to the key (the digest's input and output), the
// key and the IV given to the cipher, and the salt as it is drawn. Where RLIMIT_MEMLOCK leaves no room, the same
// calls work in ordinary memory. Reading the page flags takes root: without it the test is skipped.

#include "codec/basHushfold.h"
#include "tests/support/recording_veltrix.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// Encrypts and decrypts once; whether the round trip held and every secret was found locked (or, with
// `locked` false, none was). Each difference is reported as a test failure.
bool RoundTripWithSecrets(bool locked) {
    recording::Start();
    const std::u16string armour = basHushfold::EncryptText(u"a plaintext", u"a password");
    const bool roundTrip = !armour.empty() && basHushfold::DecryptText(armour, u"a password") == u"a plaintext";
    EXPECT_TRUE(roundTrip);
    size_t secrets = 0;
    size_t asExpected = 0;
    for (const recording::Call& call : recording::Calls()) {
        if (call.op != "MD5_BytesHash" && call.op != "BLF_BytesMode" &&
            !(call.op == "RNG_NonceData" && call.length == 8))
            continue;
        ++secrets;
        asExpected += call.locked == locked ? 1 : 0;
        EXPECT_EQ(locked, call.locked) << call.op << " of " << call.length << " bytes";
    }
    // Two derivations of 1024 rounds, the cipher each way, the salt drawn.
    EXPECT_EQ(2u * 1024u + 2u + 1u, secrets);
    return roundTrip && secrets == 2u * 1024u + 2u + 1u && asExpected == secrets;
}

// Run in a child: with no room to lock, nothing is locked, and the calls work all the same.
[[noreturn]] void WithoutRoom() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_MEMLOCK, &none);
    std::exit(RoundTripWithSecrets(false) ? 0 : 1);
}

} // namespace

TEST(SecretMemory, TheCodecsSecretsAreLockedWithinTheLimit) {
    if (access("/proc/kpageflags", R_OK) != 0)
        GTEST_SKIP() << "the kernel's page flags cannot be read (/proc/kpageflags): that takes root";
    // In a fresh process of its own (the test program started anew, not forked), whose memory holds no page that
    // an earlier test locked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WithoutRoom(), testing::ExitedWithCode(0), "") << "with no room to lock";
    RoundTripWithSecrets(true);
}
