// SPDX-License-Identifier: MIT
// What the compressor's choice between one libdeflate pass and zlib chunks side by side (cryptolib/zlib.cpp)
// rests on, on 16 MiB of prose and of hex digits:
//   ZlibVersusLibdeflate: zlib's coder against libdeflate's, each over the whole input on one thread, at level
//     6 (zlib_per_libdeflate: how much slower the coder of the chunks is);
//   DeflateVersusSinglePass: ZLIB_Deflate with its thread held to 1 to 8 cores against one libdeflate pass
//     (deflate_per_single_pass: below 1 where the chunks pay; 1 where ZLIB_Deflate takes the single pass).
// Each pair is timed in the same iterations, so that the load of other processes falls on both alike.

#include "bench/texts.h"
#include "cryptolib/basVeltrix.h"
#include "tests/support/core_limit.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr size_t MiB = size_t{1} << 20;
constexpr int level = 6;

enum class Kind { prose, hex };

const std::vector<uint8_t>& Input(Kind kind) {
    static const auto bytes = [](const std::u16string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    static const std::vector<uint8_t> prose = bytes(texts::EnglishText(16 * MiB));
    static const std::vector<uint8_t> hex = bytes(texts::HexText(16 * MiB));
    return kind == Kind::prose ? prose : hex;
}

// Room for any of the three compressors' output.
std::vector<uint8_t> Room(const std::vector<uint8_t>& in) {
    uint8_t scratch = 0;
    const int32_t query = basVeltrix::ZLIB_Deflate(&scratch, 0, in.data(), static_cast<int32_t>(in.size()));
    return std::vector<uint8_t>(std::max({static_cast<size_t>(std::max(query, 0)), size_t{compressBound(in.size())},
                                          libdeflate_zlib_compress_bound(nullptr, in.size())}));
}

size_t Libdeflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& room) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    const size_t written = libdeflate_zlib_compress(compressor, in.data(), in.size(), room.data(), room.size());
    libdeflate_free_compressor(compressor);
    return written;
}

size_t Zlib(const std::vector<uint8_t>& in, std::vector<uint8_t>& room) {
    uLongf written = room.size();
    return compress2(room.data(), &written, in.data(), in.size(), level) == Z_OK ? written : 0;
}

size_t Codec(const std::vector<uint8_t>& in, std::vector<uint8_t>& room) {
    const int32_t written = basVeltrix::ZLIB_Deflate(room.data(), static_cast<int32_t>(room.size()), in.data(),
                                                     static_cast<int32_t>(in.size()));
    return written > 0 ? static_cast<size_t>(written) : 0;
}

// Times `measured` against `yardstick` in the same iterations; their ratio goes to the counter `ratio`.
template <class Yardstick, class Measured>
void Paired(benchmark::State& state, const char* ratio, Yardstick yardstick, Measured measured) {
    using Clock = std::chrono::steady_clock;
    Clock::duration yardstickTime{}, measuredTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(yardstick());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(measured());
        const auto t2 = Clock::now();
        yardstickTime += t1 - t0;
        measuredTime += t2 - t1;
    }
    state.counters[ratio] = std::chrono::duration<double>(measuredTime) / std::chrono::duration<double>(yardstickTime);
}

void BM_ZlibVersusLibdeflate(benchmark::State& state, Kind kind) {
    const std::vector<uint8_t>& in = Input(kind);
    std::vector<uint8_t> room = Room(in);
    if (Zlib(in, room) == 0 || Libdeflate(in, room) == 0) {
        state.SkipWithError("a compressor failed");
        return;
    }
    Paired(state, "zlib_per_libdeflate", [&] { return Libdeflate(in, room); }, [&] { return Zlib(in, room); });
}

void BM_DeflateVersusSinglePass(benchmark::State& state, Kind kind) {
    const std::vector<uint8_t>& in = Input(kind);
    std::vector<uint8_t> room = Room(in);
    const CoreLimit limit(static_cast<int>(state.range(0)));
    if (Codec(in, room) == 0 || Libdeflate(in, room) == 0) {
        state.SkipWithError("a compressor failed");
        return;
    }
    Paired(state, "deflate_per_single_pass", [&] { return Libdeflate(in, room); }, [&] { return Codec(in, room); });
}

BENCHMARK_CAPTURE(BM_ZlibVersusLibdeflate, prose, Kind::prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibVersusLibdeflate, hex, Kind::hex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeflateVersusSinglePass, prose, Kind::prose)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeflateVersusSinglePass, hex, Kind::hex)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
