// SPDX-License-Identifier: MIT
// The 1024-round key derivation, and a Blowfish-CBC call on one block (a cipher handle opened and closed),
// under each random generator libgcrypt can be started with: the kernel's, which cryptolib/gcrypt_init.cpp
// chooses, and libgcrypt's own pool, which, once it has given random bytes, polls for entropy whenever a
// digest or a cipher is opened.
// libgcrypt takes its generator once per process, so every measurement runs in a child process of its own,
// started before anything of libgcrypt has run; this process never starts libgcrypt itself.

#include "codec/basHushfold.h"
#include "cryptolib/basVeltrix.h"

#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Work { deriveKey, cipherCall };

constexpr int callsPerChild = 20;
constexpr std::array<uint8_t, 8> salt{1, 2, 3, 4, 5, 6, 7, 8};

bool Call(Work work) {
    if (work == Work::deriveKey)
        return !basHushfold::DeriveKey(u"lanterns", salt, 8, 1024).empty();
    std::array<uint8_t, 8> block{};
    const std::array<uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return basVeltrix::BLF_BytesMode(block.data(), block.data(), 8, key.data(), 16, -1, "CBC", salt.data()) == 0;
}

// In the child: `callsPerChild` calls under the generator `rng`, after one that starts libgcrypt; seconds per
// call, or -1 when a call fails or libgcrypt runs another generator than asked for.
double TimeCalls(Work work, int rng) {
    if (rng == GCRY_RNG_TYPE_STANDARD)
        gcry_control(GCRYCTL_SET_PREFERRED_RNG_TYPE, GCRY_RNG_TYPE_STANDARD); // before the library asks for its own
    // Random bytes first, as an encryption draws its salt before it derives the key: a generator that polls
    // does so only once it has been started.
    std::array<uint8_t, 8> nonce{};
    if (basVeltrix::RNG_NonceData(nonce.data(), 8) != 0 || !Call(work))
        return -1;
    int inForce = 0;
    gcry_control(GCRYCTL_GET_CURRENT_RNG_TYPE, &inForce);
    if (inForce != rng)
        return -1;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < callsPerChild; ++i)
        ok = Call(work) && ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds / callsPerChild : -1;
}

// The same in a child process of its own; -1 when it fails.
double TimeInChild(Work work, int rng) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const double seconds = TimeCalls(work, rng);
        const bool written = write(pipeEnds[1], &seconds, sizeof seconds) == sizeof seconds;
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    double seconds = -1;
    if (child < 0 || read(pipeEnds[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return seconds;
}

void BM_UnderGenerator(benchmark::State& state, Work work, int rng) {
    for (auto _ : state) {
        const double seconds = TimeInChild(work, rng);
        if (seconds < 0) {
            state.SkipWithError("the child could not run the calls under that generator");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK_CAPTURE(BM_UnderGenerator, DeriveKey_system, Work::deriveKey, GCRY_RNG_TYPE_SYSTEM)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UnderGenerator, DeriveKey_libgcrypt_pool, Work::deriveKey, GCRY_RNG_TYPE_STANDARD)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UnderGenerator, CipherCall_system, Work::cipherCall, GCRY_RNG_TYPE_SYSTEM)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UnderGenerator, CipherCall_libgcrypt_pool, Work::cipherCall, GCRY_RNG_TYPE_STANDARD)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
