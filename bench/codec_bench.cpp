// SPDX-License-Identifier: MIT
// Speed and memory of EncryptText and DecryptText, each beside the floor that its primitives set on the same
// input: compression + Blowfish-CBC + Base64 for encryption, Base64 decoding + Blowfish-CBC + inflation for
// decryption. The ratios to compare are reported as counters or follow from the per-call times. The codec runs
// on as many threads as its thread may use, so each speed is measured with the thread held to 1, 2 or all of
// its cores. Only the codec's public interface is used, so that this file builds against older codecs too
// (scripts/bench-compare runs both side by side).

#include "bench/benchmark_string.h"
#include "bench/texts.h"
#include "codec/basHushfold.h"
#include "cryptolib/basVeltrix.h"
#include "tests/support/crafted_message.h"
#include "tests/support/process_status.h"
#include "widgets/sample_text.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace basHushfold;
using texts::EnglishText;
using texts::HexText;

constexpr std::u16string_view password = u"lanterns";
constexpr size_t MiB = size_t{1} << 20;

const std::u16string& Sample() {
    static const std::u16string text(sample::plaintext);
    return text;
}

// The text's single-byte form; the generated texts and the sample are ASCII.
std::vector<uint8_t> AsciiBytes(std::u16string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string AsciiString(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// ---------------------------------------------------------------------------------------------------------
// The inputs, made once, outside every timing.

enum class Size { sample, oneKiB, oneMiB, sixteenMiB, hexSixteenMiB };
constexpr size_t sizeCount = 5;

struct Input {
    std::u16string text;
    std::vector<uint8_t> bytes; // the text in its single-byte form
    std::u16string armour;      // an EncryptText result of the text
    std::string body;           // the armour's Base64 lines as single-byte text, line breaks included
};

Input MakeInput(Size size) {
    Input in;
    switch (size) {
    case Size::sample: in.text = Sample(); break;
    case Size::oneKiB: in.text = EnglishText(1024); break;
    case Size::oneMiB: in.text = EnglishText(MiB); break;
    case Size::sixteenMiB: in.text = EnglishText(16 * MiB); break;
    case Size::hexSixteenMiB: in.text = HexText(16 * MiB); break;
    }
    in.bytes = AsciiBytes(in.text);
    in.armour = EncryptText(in.text, password);
    const std::string armour = AsciiString(in.armour);
    const size_t begin = armour.find('\n') + 1;
    in.body = armour.substr(begin, armour.find("-----END") - begin);
    return in;
}

const Input& GetInput(Size size) {
    static std::array<std::optional<Input>, sizeCount> inputs;
    auto& slot = inputs[static_cast<size_t>(size)];
    if (!slot)
        slot = MakeInput(size);
    return *slot;
}

// ---------------------------------------------------------------------------------------------------------
// The floors: only the primitives that the work cannot do without, each called as the codec calls it.

constexpr std::array<uint8_t, 16> floorKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::array<uint8_t, 8> floorIv = {8, 7, 6, 5, 4, 3, 2, 1};

// Compression (size query, then into that room), Blowfish-CBC over the compressed size rounded up to 8,
// Base64 of those bytes (size query, then the encoding). Returns the Base64 length, 0 on failure.
size_t EncryptFloor(const std::vector<uint8_t>& bytes) {
    const auto n = static_cast<int32_t>(bytes.size());
    uint8_t scratch = 0;
    const int32_t q = basVeltrix::ZLIB_Deflate(&scratch, 0, bytes.data(), n);
    if (q <= 0)
        return 0;
    auto block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(q) + 8);
    const int32_t c = basVeltrix::ZLIB_Deflate(block.get(), q, bytes.data(), n);
    if (c <= 0)
        return 0;
    const int32_t l = (c + 7) / 8 * 8;
    std::memset(block.get() + c, 0, static_cast<size_t>(l - c));
    if (basVeltrix::BLF_BytesMode(block.get(), block.get(), l, floorKey.data(), 16, -1, "CBC", floorIv.data()) != 0)
        return 0;
    const int32_t b = basVeltrix::CNV_B64StrFromBytes(nullptr, 0, block.get(), l);
    if (b <= 0)
        return 0;
    auto text = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(b));
    const int32_t w = basVeltrix::CNV_B64StrFromBytes(text.get(), b, block.get(), l);
    benchmark::DoNotOptimize(text.get());
    benchmark::ClobberMemory();
    return w > 0 ? static_cast<size_t>(w) : 0;
}

// Base64 decoding of the body (size query, then the decoding), Blowfish-CBC decryption of the block under its
// already derived key, inflation into the N bytes the block announces. The inflated bytes, empty on failure.
struct DecryptFloorResult {
    std::unique_ptr<uint8_t[]> output;
    size_t size = 0;
};

DecryptFloorResult DecryptFloor(const std::string& body, const std::array<uint8_t, 16>& key) {
    DecryptFloorResult result;
    uint8_t scratch = 0;
    const int32_t q = basVeltrix::CNV_BytesFromB64Str(&scratch, 0, body);
    if (q <= 0)
        return result;
    auto message = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(q));
    const int32_t m = basVeltrix::CNV_BytesFromB64Str(message.get(), q, body);
    if (m < 36)
        return result;
    uint8_t* block = message.get() + 12;
    const int32_t l = m - 12;
    if (basVeltrix::BLF_BytesMode(block, block, l, key.data(), 16, 0, "CBC", message.get() + 4) != 0)
        return result;
    const int32_t c = BytesToLong(block[2], block[3], block[4], block[5]);
    const int32_t n = BytesToLong(block[6], block[7], block[8], block[9]);
    if (c <= 0 || n <= 0 || c > l - 10)
        return result;
    result.output = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(n));
    if (basVeltrix::ZLIB_Inflate(result.output.get(), n, block + 10, c) != n)
        return {};
    result.size = static_cast<size_t>(n);
    return result;
}

// The key under which an armour's message was sealed, from its salt.
std::array<uint8_t, 16> KeyOf(const std::string& body) {
    std::array<uint8_t, 16> key{};
    const Bytes message = BytesFromBase64(body);
    if (message.size() < 12)
        return key;
    const Bytes derived = DeriveKey(password, message.span().subspan(4, 8), 8, 1024);
    if (derived.size() == key.size())
        std::memcpy(key.data(), derived.data(), key.size());
    return key;
}

// ---------------------------------------------------------------------------------------------------------
// Peak resident memory, from the kernel's high-water mark.

// Returns freed heap pages to the system and restarts VmHWM from the current resident size, which it returns.
long ResetPeak() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return clear ? StatusKiB("VmRSS") : -1;
}

double ToMiB(long kib) { return static_cast<double>(kib) / 1024.0; }

const char* SizeName(Size size) {
    switch (size) {
    case Size::sample: return "sample";
    case Size::oneKiB: return "1KiB";
    case Size::oneMiB: return "1MiB";
    case Size::sixteenMiB: return "16MiB";
    case Size::hexSixteenMiB: return "hex16MiB";
    }
    return "?";
}

// ---------------------------------------------------------------------------------------------------------
// The cores the benchmark thread, and every thread started from it, may run on: the first `count` of those it
// had (all of them for 0), until the end of the scope.

class CoreLimit {
public:
    explicit CoreLimit(int count) {
        CPU_ZERO(&before_);
        if (sched_getaffinity(0, sizeof before_, &before_) != 0)
            return;
        set_ = true;
        cpu_set_t limited;
        CPU_ZERO(&limited);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && (count == 0 || taken < count); ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        ok_ = (count == 0 || taken == count) && sched_setaffinity(0, sizeof limited, &limited) == 0;
    }
    ~CoreLimit() {
        if (set_)
            sched_setaffinity(0, sizeof before_, &before_);
    }
    CoreLimit(const CoreLimit&) = delete;
    CoreLimit& operator=(const CoreLimit&) = delete;
    bool ok() const { return ok_; }

private:
    cpu_set_t before_;
    bool set_ = false;
    bool ok_ = false;
};

// The compressed length the codec's compressor gives on the cores in force, and the one of the single-pass
// libdeflate at level 6 that the older codecs used, on the same bytes.
size_t CompressedLength(const std::vector<uint8_t>& bytes) {
    uint8_t scratch = 0;
    const auto n = static_cast<int32_t>(bytes.size());
    const int32_t q = basVeltrix::ZLIB_Deflate(&scratch, 0, bytes.data(), n);
    std::vector<uint8_t> room(static_cast<size_t>(q > 0 ? q : 1));
    const int32_t c = basVeltrix::ZLIB_Deflate(room.data(), q, bytes.data(), n);
    return c > 0 ? static_cast<size_t>(c) : 0;
}

size_t LevelSixLength(const std::vector<uint8_t>& bytes) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> room(libdeflate_zlib_compress_bound(compressor, bytes.size()));
    const size_t c = libdeflate_zlib_compress(compressor, bytes.data(), bytes.size(), room.data(), room.size());
    libdeflate_free_compressor(compressor);
    return c;
}

void SetThroughput(benchmark::State& state, const Input& in) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.bytes.size()));
    state.counters["chars"] = static_cast<double>(in.text.size());
    const auto compressed = static_cast<double>(CompressedLength(in.bytes));
    state.counters["compression"] = static_cast<double>(in.bytes.size()) / compressed;
    state.counters["size_vs_level6"] = compressed / static_cast<double>(LevelSixLength(in.bytes));
}

// Times the floor and the codec in the same iterations, so that the load of other processes falls on both alike.
template <class Floor, class Codec> void Paired(benchmark::State& state, Floor floor, Codec codec) {
    using Clock = std::chrono::steady_clock;
    Clock::duration codecTime{}, floorTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        floor();
        const auto t1 = Clock::now();
        codec();
        const auto t2 = Clock::now();
        floorTime += t1 - t0;
        codecTime += t2 - t1;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floorTime).count() / iterations;
    state.counters["codec_ms"] = std::chrono::duration<double, std::milli>(codecTime).count() / iterations;
    state.counters["codec_per_floor"] =
        std::chrono::duration<double>(codecTime).count() / std::chrono::duration<double>(floorTime).count();
}

// Runs the work once per iteration from a freshly reset peak; the rise of the peak in KiB, or -1.
template <class Work> long PeakRise(benchmark::State& state, Work work) {
    long base = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        base = ResetPeak();
        state.ResumeTiming();
        if (!work())
            state.SkipWithError("the call failed");
        state.PauseTiming();
        peak = StatusKiB("VmHWM");
        state.ResumeTiming();
    }
    if (base < 0 || peak < 0) {
        state.SkipWithError("no /proc/self peak figures");
        return -1;
    }
    return peak - base;
}

// ---------------------------------------------------------------------------------------------------------
// Encryption.

void BM_EncryptText(benchmark::State& state, Size size, int cores) {
    const Input& in = GetInput(size);
    const CoreLimit limit(cores);
    if (!limit.ok()) {
        state.SkipWithError("the thread cannot be held to that many cores");
        return;
    }
    if (in.armour.empty() || DecryptText(in.armour, password) != in.text) {
        state.SkipWithError("the input does not survive the round trip");
        return;
    }
    for (auto _ : state) {
        std::u16string armour = EncryptText(in.text, password);
        benchmark::DoNotOptimize(armour.data());
    }
    SetThroughput(state, in);
}

void BM_EncryptFloor(benchmark::State& state, Size size) {
    const Input& in = GetInput(size);
    if (EncryptFloor(in.bytes) == 0) {
        state.SkipWithError("floor failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(EncryptFloor(in.bytes));
    SetThroughput(state, in);
}

void BM_EncryptVersusFloor(benchmark::State& state, Size size) {
    const Input& in = GetInput(size);
    if (in.armour.empty() || EncryptFloor(in.bytes) == 0) {
        state.SkipWithError("encryption or floor failed");
        return;
    }
    Paired(
        state, [&] { benchmark::DoNotOptimize(EncryptFloor(in.bytes)); },
        [&] {
            std::u16string armour = EncryptText(in.text, password);
            benchmark::DoNotOptimize(armour.data());
        });
}

void BM_EncryptPeakMemory(benchmark::State& state, Size size) {
    const Input& in = GetInput(size);
    benchmark::DoNotOptimize(EncryptText(Sample(), password).data()); // converters and tables in place first
    const long rise = PeakRise(state, [&] { return !EncryptText(in.text, password).empty(); });
    const double input = static_cast<double>(in.text.size() * sizeof(char16_t));
    state.counters["peak_rise_MiB"] = ToMiB(rise);
    state.counters["peak_per_utf16_input"] = static_cast<double>(rise) * 1024.0 / input;
}

// ---------------------------------------------------------------------------------------------------------
// Decryption.

void BM_DecryptText(benchmark::State& state, Size size, int cores) {
    const Input& in = GetInput(size);
    const CoreLimit limit(cores);
    if (!limit.ok()) {
        state.SkipWithError("the thread cannot be held to that many cores");
        return;
    }
    if (DecryptText(in.armour, password) != in.text) {
        state.SkipWithError("the armour does not decrypt to its text");
        return;
    }
    for (auto _ : state) {
        std::u16string text = DecryptText(in.armour, password);
        benchmark::DoNotOptimize(text.data());
    }
    SetThroughput(state, in);
}

bool FloorGivesBytesBack(const Input& in, const std::array<uint8_t, 16>& key) {
    const DecryptFloorResult r = DecryptFloor(in.body, key);
    return r.size == in.bytes.size() && std::memcmp(r.output.get(), in.bytes.data(), r.size) == 0;
}

void BM_DecryptFloor(benchmark::State& state, Size size) {
    const Input& in = GetInput(size);
    const std::array<uint8_t, 16> key = KeyOf(in.body);
    if (!FloorGivesBytesBack(in, key)) {
        state.SkipWithError("floor does not give the text's bytes back");
        return;
    }
    for (auto _ : state) {
        DecryptFloorResult r = DecryptFloor(in.body, key);
        benchmark::DoNotOptimize(r.output.get());
    }
    SetThroughput(state, in);
}

void BM_DecryptVersusFloor(benchmark::State& state, Size size) {
    const Input& in = GetInput(size);
    const std::array<uint8_t, 16> key = KeyOf(in.body);
    if (!FloorGivesBytesBack(in, key) || DecryptText(in.armour, password) != in.text) {
        state.SkipWithError("decryption or floor does not give the text back");
        return;
    }
    Paired(
        state, [&] { benchmark::DoNotOptimize(DecryptFloor(in.body, key).output.get()); },
        [&] {
            std::u16string text = DecryptText(in.armour, password);
            benchmark::DoNotOptimize(text.data());
        });
}

void BM_DecryptPeakMemory(benchmark::State& state, Size size) {
    const Input& in = GetInput(size);
    benchmark::DoNotOptimize(DecryptText(GetInput(Size::sample).armour, password).data());
    const long rise = PeakRise(state, [&] { return DecryptText(in.armour, password).size() == in.text.size(); });
    state.counters["peak_rise_MiB"] = ToMiB(rise);
    state.counters["peak_per_utf16_armour"] =
        static_cast<double>(rise) * 1024.0 / static_cast<double>(in.armour.size() * sizeof(char16_t));
    state.counters["peak_per_utf16_output"] =
        static_cast<double>(rise) * 1024.0 / static_cast<double>(in.text.size() * sizeof(char16_t));
}

// ---------------------------------------------------------------------------------------------------------
// A sealed message whose uncompressed-length field claims 2^31 - 1 bytes for a few bytes of real compressed
// data. Everything else about it is right, so only that field can make the reader refuse it.

std::u16string CraftedArmour(int32_t claimedLength) {
    const std::string_view text = "a horse, a horse";
    crafted::PlainBlock block = crafted::BlockFor(std::vector<uint8_t>(text.begin(), text.end()));
    block.n = claimedLength;
    return crafted::Armour(crafted::Seal(block.Bytes(), password));
}

void BM_DecryptHostileLength(benchmark::State& state) {
    // The same message with its true length must open, or a refusal would prove nothing about the length.
    if (DecryptText(CraftedArmour(16), password) != u"a horse, a horse") {
        state.SkipWithError("the crafted message does not open with its true length");
        return;
    }
    const std::u16string hostile = CraftedArmour(2147483647);
    const long vmBefore = StatusKiB("VmPeak");
    if (!DecryptText(hostile, password).empty()) {
        state.SkipWithError("a length of 2^31 - 1 was not refused");
        return;
    }
    const long vmAfter = StatusKiB("VmPeak");
    for (auto _ : state) {
        std::u16string text = DecryptText(hostile, password);
        benchmark::DoNotOptimize(text.data());
    }
    // A 2 GiB buffer, even untouched, would have raised the peak of the address space.
    state.counters["vm_peak_rise_MiB"] = ToMiB(vmAfter - vmBefore);
}

// The sample armour at the end of a long mail: the search costs one pass over the text, shown beside a plain
// count of one character over the same text (the cheapest pass there is).
void BM_DecryptAtEndOfLongMail(benchmark::State& state) {
    static const std::u16string mail = [] {
        std::u16string text = EnglishText(64 * MiB);
        text += u"\r\n> quoted reply follows\r\n";
        return text + GetInput(Size::sample).armour;
    }();
    if (DecryptText(mail, password) != Sample()) {
        state.SkipWithError("the armour in the mail does not decrypt");
        return;
    }
    Paired(
        state, [&] { benchmark::DoNotOptimize(std::count(mail.begin(), mail.end(), u'-')); },
        [&] {
            std::u16string text = DecryptText(mail, password);
            benchmark::DoNotOptimize(text.data());
        });
}

// ---------------------------------------------------------------------------------------------------------

void Register() {
    using Bench = void (*)(benchmark::State&, Size);
    struct Direction {
        const char* name;
        void (*text)(benchmark::State&, Size, int);
        Bench floor, versus, peak;
    };
    const std::pair<const char*, int> coreCounts[] = {{"all", 0}, {"2", 2}, {"1", 1}};
    const Direction directions[] = {
        {"Encrypt", BM_EncryptText, BM_EncryptFloor, BM_EncryptVersusFloor, BM_EncryptPeakMemory},
        {"Decrypt", BM_DecryptText, BM_DecryptFloor, BM_DecryptVersusFloor, BM_DecryptPeakMemory},
    };
    for (const Direction& d : directions) {
        const std::string name = d.name;
        for (const Size size : {Size::sample, Size::oneKiB, Size::oneMiB, Size::sixteenMiB, Size::hexSixteenMiB}) {
            const std::string suffix = std::string("/") + SizeName(size);
            const bool small = size == Size::sample || size == Size::oneKiB;
            const auto unit = small ? benchmark::kMicrosecond : benchmark::kMillisecond;
            for (const auto& [cores, count] : coreCounts)
                benchmark::RegisterBenchmark(
                    bench::BenchmarkString((name + "Text").append(suffix).append("/threads:").append(cores)), d.text,
                    size, count)
                    ->Unit(unit);
            benchmark::RegisterBenchmark(bench::BenchmarkString((name + "Floor").append(suffix)), d.floor, size)
                ->Unit(unit);
        }
        for (const Size size : {Size::oneMiB, Size::sixteenMiB})
            benchmark::RegisterBenchmark(bench::BenchmarkString(name + "VersusFloor/" + SizeName(size)), d.versus, size)
                ->Unit(benchmark::kMillisecond);
        for (const Size size : {Size::sixteenMiB, Size::hexSixteenMiB})
            benchmark::RegisterBenchmark(bench::BenchmarkString(name + "PeakMemory/" + SizeName(size)), d.peak, size)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("DecryptHostileLength", BM_DecryptHostileLength)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DecryptAtEndOfLongMail/64MiB", BM_DecryptAtEndOfLongMail)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
