// SPDX-License-Identifier: MIT
#include "tests/support/recording_veltrix.h"
#include "cryptolib/scratch_wipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

// The real operations are compiled into this test library under the name basVeltrixReal.
#define basVeltrix basVeltrixReal
#include "cryptolib/basVeltrix.h"
#undef basVeltrix

namespace recording {

namespace {
// Stands in for the primitives under their own names: each wrapper notes its arguments in a shared
// list, then as a rule calls the real operation in basVeltrixReal and returns its result or a
// forced one. Start clears the list and sets the forced results, so it must run before the calls
// under test; Calls, CallsOf and Ops read the list afterwards. This mutex guards the list and the
// files opened by Locked. Wrappers read the forced values without it.
std::mutex mutex;

// Whether the page of p is locked into memory, as the kernel's page flags tell; false where they cannot be read
// (without root). The files stay open for the process that opened them: a child made by fork opens its own.
bool Locked(const void* p) {
    static pid_t opener = 0;
    static int pagemap = -1;
    static int kernelFlags = -1;
    const std::lock_guard lock(mutex);
    // /proc/self is resolved when the file is opened, so after a fork the inherited pagemap would
    // still describe the parent. The kernel's page flags are system-wide, so that descriptor is
    // kept.
    if (opener != getpid()) {
        opener = getpid();
        pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        if (kernelFlags < 0)
            kernelFlags = open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
    }
    uint64_t entry = 0;
    uint64_t flags = 0;
    const auto page = reinterpret_cast<uintptr_t>(p) / 4096;
    // A failed open leaves -1, on which pread fails, so the answer is false. Only the page holding
    // the first byte of p is looked up.
    if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>(page * sizeof entry)) != sizeof entry || !(entry >> 63))
        return false;
    const uint64_t frame = entry & ((uint64_t{1} << 55) - 1);
    return pread(kernelFlags, &flags, sizeof flags, static_cast<off_t>(frame * sizeof flags)) == sizeof flags &&
           ((flags >> 33) & 1) != 0; // KPF_MLOCKED
}

std::vector<Call> calls;
// Set by Start before the calls it is meant for, and only read by them.
Forced forced;

// Callers work out locked before this function takes the mutex. Calling Locked with it held would
// deadlock, as the mutex is not recursive.
void Record(const char* op, int64_t length, int64_t capacity, const void* buffer, bool locked = false) {
    const std::lock_guard lock(mutex);
    calls.push_back({op, length, capacity, buffer, std::this_thread::get_id(), locked});
}
} // namespace

void Start(Forced f) {
    const std::lock_guard lock(mutex);
    calls.clear();
    forced = std::move(f);
}

// The lock is released on return and does not protect the caller's reading: a call recorded
// meanwhile can move the elements.
const std::vector<Call>& Calls() {
    const std::lock_guard lock(mutex);
    return calls;
}

std::vector<Call> CallsOf(const std::string& op) {
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (c.op == op)
            out.push_back(c);
    return out;
}

std::vector<std::string> Ops() {
    std::vector<std::string> out;
    for (const Call& c : Calls())
        out.push_back(c.op);
    return out;
}

} // namespace recording

namespace basVeltrix {

using recording::Record;

int32_t BLF_BytesMode(uint8_t* output, const uint8_t* input, int32_t length, const uint8_t* key, int32_t keyLength,
                      int32_t direction, std::string_view mode, const uint8_t* iv) {
    // The direction goes into the capacity field, as the cipher has no separate output length. The
    // entry is made before the cipher runs, so a failing call is listed too.
    Record("BLF_BytesMode", length, direction, output, recording::Locked(key) && recording::Locked(iv));
    const int32_t result = basVeltrixReal::BLF_BytesMode(output, input, length, key, keyLength, direction, mode, iv);
    // The real cipher has already written the output; forcing changes the returned status alone.
    return recording::forced.blowfish.value_or(result);
}

int32_t MD5_BytesHash(uint8_t* digest, const uint8_t* data, int32_t dataLength) {
    Record("MD5_BytesHash", dataLength, 16, digest, recording::Locked(data) && recording::Locked(digest));
    return basVeltrixReal::MD5_BytesHash(digest, data, dataLength);
}

int32_t RNG_Long(int32_t lower, int32_t upper, std::string_view seed) {
    // The bounds take the length and capacity fields. A number is drawn even when another is
    // forced, so the real generator still runs.
    Record("RNG_Long", lower, upper, nullptr);
    const int32_t drawn = basVeltrixReal::RNG_Long(lower, upper, seed);
    return recording::forced.rngLong.value_or(drawn);
}

int32_t RNG_NonceData(uint8_t* buffer, int32_t length) {
    Record("RNG_NonceData", length, length, buffer, recording::Locked(buffer));
    return basVeltrixReal::RNG_NonceData(buffer, length);
}

int32_t WIPE_Data(void* buffer, int32_t length) {
    Record("WIPE_Data", length, length, buffer);
    // Gives a status without touching the buffer: -1 for a negative length, otherwise 0.
    if (recording::forced.wipeRecordsOnly)
        return length < 0 ? -1 : 0;
    return basVeltrixReal::WIPE_Data(buffer, length);
}

int32_t ZLIB_Deflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    Record("ZLIB_Deflate", inputLength, outputLength, output);
    // An output length of 0 asks for the size needed. A forced stream does not change this answer;
    // without deflateQuery the real operation gives it.
    if (outputLength == 0 && recording::forced.deflateQuery)
        return *recording::forced.deflateQuery;
    const std::vector<uint8_t>& stream = recording::forced.deflateStream;
    if (outputLength > 0 && !stream.empty()) {
        // A forced stream that does not fit writes nothing and returns 0: 100 bytes into 64 give
        // 0, into 128 they give 100.
        if (stream.size() > static_cast<size_t>(outputLength))
            return 0;
        std::copy(stream.begin(), stream.end(), output);
        return static_cast<int32_t>(stream.size());
    }
    return basVeltrixReal::ZLIB_Deflate(output, outputLength, input, inputLength);
}

int32_t ZLIB_Inflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    Record("ZLIB_Inflate", inputLength, outputLength, output);
    return basVeltrixReal::ZLIB_Inflate(output, outputLength, input, inputLength);
}

int32_t CNV_B64StrFromBytes(char* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    Record("CNV_B64StrFromBytes", inputLength, outputLength, output);
    return basVeltrixReal::CNV_B64StrFromBytes(output, outputLength, input, inputLength);
}

int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::string_view input) {
    Record("CNV_BytesFromB64Str", static_cast<int64_t>(input.size()), outputLength, output);
    return basVeltrixReal::CNV_BytesFromB64Str(output, outputLength, input);
}

// The decoder on UTF-16 text is the same operation, recorded under its name with the text's length in units.
int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::u16string_view input) {
    Record("CNV_BytesFromB64Str", static_cast<int64_t>(input.size()), outputLength, output);
    return basVeltrixReal::CNV_BytesFromB64Str(output, outputLength, input);
}

} // namespace basVeltrix

namespace basVeltrixScratch {

void Wipe(void* buffer, size_t length) {
    // Recorded even for a null buffer or zero length, which the test below then leaves alone.
    // explicit_bzero is used because the compiler may not drop it as a dead store.
    recording::Record("WipeScratch", static_cast<int64_t>(length), static_cast<int64_t>(length), buffer);
    if (buffer && length > 0 && !recording::forced.wipeRecordsOnly)
        explicit_bzero(buffer, length);
}

} // namespace basVeltrixScratch
