// SPDX-License-Identifier: MIT
// What the allocator costs where the freed-memory wipe changes it: a block grown by realloc in steps of 1 MiB to
// 200 MiB, writing each new MiB, then freed; the free of a 1 GiB block from calloc of which one page was
// written; a filled 1 GiB block shrunk to 16 bytes; and a 1 GiB block, untouched or filled, grown by 1 MiB.
// Built twice, as hushfold_allocation_bench (the C library's allocator alone) and as
// hushfold_allocation_bench_wiped (with the program's wipe in front of it). The counters give the process's
// peak resident memory during an iteration over its resident memory before (peak_rise_MiB), what stays
// resident after the call measured (resident_rise_MiB) and the address space it leaves taken
// (address_rise_MiB).

#include "tests/support/process_status.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kGiB = size_t{1} << 30;

// The peak resident size starts again from the resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void GrowByMebibyteSteps(benchmark::State& state) {
    const auto steps = static_cast<size_t>(state.range(0));
    double peakRise = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const double before = StatusKiB("VmRSS") / 1024.0;
        state.ResumeTiming();
        char* block = static_cast<char*>(malloc(kMiB));
        memset(block, 1, kMiB);
        bool grew = block != nullptr;
        for (size_t size = 2; size <= steps && grew; ++size) {
            char* grown = static_cast<char*>(realloc(block, size * kMiB));
            grew = grown != nullptr;
            if (grew) {
                block = grown;
                memset(block + (size - 1) * kMiB, 1, kMiB);
            }
        }
        if (!grew) {
            free(block); // a failed realloc leaves the block as it was
            state.SkipWithError("realloc failed");
            return;
        }
        benchmark::DoNotOptimize(block);
        free(block);
        state.PauseTiming();
        peakRise = StatusKiB("VmHWM") / 1024.0 - before;
        state.ResumeTiming();
    }
    state.counters["peak_rise_MiB"] = peakRise;
}

void FreeLargeCallocOnePageUsed(benchmark::State& state) {
    double peakRise = 0;
    double residentRise = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        const double before = StatusKiB("VmRSS") / 1024.0;
        char* block = static_cast<char*>(calloc(1, kGiB));
        if (!block) {
            state.SkipWithError("calloc failed");
            return;
        }
        block[12345] = 1;
        benchmark::DoNotOptimize(block);
        state.ResumeTiming();
        free(block);
        state.PauseTiming();
        peakRise = StatusKiB("VmHWM") / 1024.0 - before;
        residentRise = StatusKiB("VmRSS") / 1024.0 - before;
        state.ResumeTiming();
    }
    state.counters["peak_rise_MiB"] = peakRise;
    state.counters["resident_rise_MiB"] = residentRise;
}

// A filled 1 GiB block shrunk to 16 bytes, measured before it is freed.
void ShrinkFilledGibibyteTo16Bytes(benchmark::State& state) {
    double residentRise = 0;
    double addressRise = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double resident = StatusKiB("VmRSS") / 1024.0;
        const double address = StatusKiB("VmSize") / 1024.0;
        char* block = static_cast<char*>(malloc(kGiB));
        if (!block) {
            state.SkipWithError("malloc failed");
            return;
        }
        memset(block, 1, kGiB);
        state.ResumeTiming();
        char* const shrunk = static_cast<char*>(realloc(block, 16));
        state.PauseTiming();
        block = shrunk ? shrunk : block;
        benchmark::DoNotOptimize(block);
        residentRise = StatusKiB("VmRSS") / 1024.0 - resident;
        addressRise = StatusKiB("VmSize") / 1024.0 - address;
        free(block);
        state.ResumeTiming();
    }
    state.counters["resident_rise_MiB"] = residentRise;
    state.counters["address_rise_MiB"] = addressRise;
}

// A 1 GiB block, untouched (0) or filled (1), grown by 1 MiB, measured before it is freed.
void GrowGibibyteByMebibyte(benchmark::State& state) {
    const bool filled = state.range(0) != 0;
    double peakRise = 0;
    double residentRise = 0;
    double addressRise = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double address = StatusKiB("VmSize") / 1024.0;
        char* block = static_cast<char*>(malloc(kGiB));
        if (!block) {
            state.SkipWithError("malloc failed");
            return;
        }
        if (filled)
            memset(block, 1, kGiB);
        ResetPeak();
        const double resident = StatusKiB("VmRSS") / 1024.0;
        state.ResumeTiming();
        char* const grown = static_cast<char*>(realloc(block, kGiB + kMiB));
        state.PauseTiming();
        block = grown ? grown : block;
        benchmark::DoNotOptimize(block);
        peakRise = StatusKiB("VmHWM") / 1024.0 - resident;
        residentRise = StatusKiB("VmRSS") / 1024.0 - resident;
        addressRise = StatusKiB("VmSize") / 1024.0 - address;
        free(block);
        if (!grown) {
            state.SkipWithError("realloc failed");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["peak_rise_MiB"] = peakRise;
    state.counters["resident_rise_MiB"] = residentRise;
    state.counters["address_rise_MiB"] = addressRise;
}

BENCHMARK(GrowByMebibyteSteps)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(FreeLargeCallocOnePageUsed)->Unit(benchmark::kMillisecond);
BENCHMARK(ShrinkFilledGibibyteTo16Bytes)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(GrowGibibyteByMebibyte)->ArgName("filled")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
