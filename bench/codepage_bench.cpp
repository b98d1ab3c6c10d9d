// SPDX-License-Identifier: MIT
// What taking a code page costs: SetCodePage alone, as the window does at start, and SetCodePage with the
// first conversion after it, which is where a single-byte page's tables are needed. Each iteration takes the
// page afresh: another page is set in between, outside the timing.

#include "bench/benchmark_string.h"
#include "codec/basHushfold.h"
#include "codec/code_page.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace basHushfold;

// A page of another name, so that the next SetCodePage cannot keep the one in force.
void TakeAnotherPage(benchmark::State& state) {
    state.PauseTiming();
    SetCodePage("UTF-8");
    state.ResumeTiming();
}

void BM_SetCodePage(benchmark::State& state, const std::string& name) {
    for (auto _ : state) {
        TakeAnotherPage(state);
        if (!SetCodePage(name))
            state.SkipWithError("code page refused");
    }
}

void BM_SetCodePageAndConvert(benchmark::State& state, const std::string& name) {
    for (auto _ : state) {
        TakeAnotherPage(state);
        Bytes bytes;
        if (!SetCodePage(name) || !BytesFromText(u"lanterns", bytes))
            state.SkipWithError("code page refused");
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const char* name : {"windows-1252", "windows-1251", "windows-932"}) {
        benchmark::RegisterBenchmark(bench::BenchmarkString(std::string("SetCodePage/") + name), BM_SetCodePage, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(bench::BenchmarkString(std::string("SetCodePageAndConvert/") + name),
                                     BM_SetCodePageAndConvert, name)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
