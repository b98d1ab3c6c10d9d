// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "cryptolib/scratch_wipe.h"
#include "parallel/workers.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace basVeltrix {

namespace {

constexpr int compressionLevel = 6;
constexpr size_t int32Max = std::numeric_limits<int32_t>::max();

// A large input is cut into chunks that are compressed side by side, each with the 32 KiB before it as its
// dictionary and all but the last ended by a sync flush, so that their concatenation is one deflate stream.
constexpr size_t chunkLength = 128 * 1024;
constexpr size_t dictionaryLength = 32 * 1024;
// zlib's coder takes several times libdeflate's time for the same bytes: with fewer chunks at once than these,
// one libdeflate pass over the whole input is faster, and bytes of few distinct values need more of them.
// bench/deflate_bench measures both coders (ZlibVersusLibdeflate) and ZLIB_Deflate on 1 to 8 cores against
// the single pass (DeflateVersusSinglePass), for prose and for hex digits.
constexpr size_t minParallelChunks = 4;
constexpr size_t minParallelChunksOfFewDistinct = 6;
constexpr size_t sampledChunks = 3; // the first, the middle and the last
// A chunk of so few distinct bytes (hex, digits and separators) comes out smaller when zlib leaves its short
// matches to the Huffman coder; prose, with more, comes out smaller without.
constexpr size_t fewDistinctBytes = 32;
constexpr uint8_t zlibHeader[2] = {0x78, 0x9C}; // deflate, 32 KiB window, default level
constexpr size_t adlerLength = 4;
constexpr size_t flushMargin = 16; // room for a sync flush's empty stored block, which deflateBound leaves out

size_t ChunkCount(size_t n) { return (n + chunkLength - 1) / chunkLength; }
size_t ChunkBound(size_t length) { return compressBound(static_cast<uLong>(length)) + flushMargin; }

size_t LibdeflateBound(size_t n) { return libdeflate_zlib_compress_bound(nullptr, n); }
size_t ChunkedBound(size_t n) {
    const size_t chunks = ChunkCount(n);
    return sizeof zlibHeader + (chunks - 1) * ChunkBound(chunkLength) + ChunkBound(n - (chunks - 1) * chunkLength) +
           adlerLength;
}

// zlib's allocations, each overwritten over its whole length when zlib frees it: the window holds the chunk and
// its dictionary, the pending buffer the compressed bytes.
constexpr size_t allocationHeader = alignof(std::max_align_t);

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    const size_t n = size_t{items} * size + allocationHeader;
    void* p = std::malloc(n);
    if (!p)
        return Z_NULL;
    std::memcpy(p, &n, sizeof n);
    return static_cast<uint8_t*>(p) + allocationHeader;
}

void ZFree(voidpf, voidpf address) {
    if (!address)
        return;
    uint8_t* p = static_cast<uint8_t*>(address) - allocationHeader;
    size_t n = 0;
    std::memcpy(&n, p, sizeof n);
    basVeltrixScratch::Wipe(p, n);
    std::free(p);
}

// One chunk's compressed bytes, in its own slot of the scratch area.
struct ChunkResult {
    size_t written = 0; // bytes deflate wrote into the slot, complete or not
    uLong adler = 0;
    bool done = false;
};

// The slots of every chunk, each ChunkBound(chunkLength) apart; only the bytes written are ever touched, and
// they are overwritten before the area is released.
class Scratch {
public:
    Scratch(size_t chunks, std::vector<ChunkResult>& results)
        : data_(static_cast<uint8_t*>(std::malloc(chunks * ChunkBound(chunkLength)))), results_(results) {}
    ~Scratch() {
        if (!data_)
            return;
        for (size_t i = 0; i < results_.size(); ++i)
            basVeltrixScratch::Wipe(Slot(i), results_[i].written);
        std::free(data_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return data_ != nullptr; }
    uint8_t* Slot(size_t chunk) { return data_ + chunk * ChunkBound(chunkLength); }

private:
    uint8_t* data_;
    std::vector<ChunkResult>& results_;
};

bool FewDistinctBytes(const uint8_t* data, size_t length) {
    std::bitset<256> seen;
    for (size_t i = 0; i < length; ++i)
        seen.set(data[i]);
    return seen.count() <= fewDistinctBytes;
}

// Whether chunks spread over the input all hold few distinct bytes.
bool FewDistinctThroughout(const uint8_t* input, size_t n) {
    const size_t chunks = ChunkCount(n);
    for (size_t k = 0; k < sampledChunks; ++k) {
        const size_t offset = (chunks - 1) * k / (sampledChunks - 1) * chunkLength;
        if (!FewDistinctBytes(input + offset, std::min(chunkLength, n - offset)))
            return false;
    }
    return true;
}

// Compresses chunk after chunk, as the shared counter hands them out, with one deflate state for all of them.
void CompressChunks(const uint8_t* input, size_t n, Scratch& scratch, std::vector<ChunkResult>& results,
                    std::atomic<size_t>& next) {
    z_stream s{};
    s.zalloc = ZAlloc;
    s.zfree = ZFree;
    if (deflateInit2(&s, compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    for (size_t i = next++; i < results.size(); i = next++) {
        const size_t offset = i * chunkLength;
        const size_t length = std::min(chunkLength, n - offset);
        const bool last = i + 1 == results.size();
        const size_t room = ChunkBound(length);
        s.next_out = scratch.Slot(i);
        s.avail_out = static_cast<uInt>(room);
        s.next_in = nullptr;
        s.avail_in = 0;
        const int strategy = FewDistinctBytes(input + offset, length) ? Z_FILTERED : Z_DEFAULT_STRATEGY;
        if (deflateReset(&s) != Z_OK || deflateParams(&s, compressionLevel, strategy) != Z_OK)
            break;
        const size_t dictionary = std::min(offset, dictionaryLength);
        if (dictionary > 0 &&
            deflateSetDictionary(&s, input + offset - dictionary, static_cast<uInt>(dictionary)) != Z_OK)
            break;
        s.next_in = const_cast<Bytef*>(input + offset);
        s.avail_in = static_cast<uInt>(length);
        const int result = deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
        results[i].written = room - s.avail_out;
        // A sync flush is complete only when deflate had room left over.
        if (s.avail_in != 0 || (last ? result != Z_STREAM_END : result != Z_OK || s.avail_out == 0))
            break;
        results[i].adler = adler32(adler32(0, Z_NULL, 0), input + offset, static_cast<uInt>(length));
        results[i].done = true;
    }
    deflateEnd(&s);
}

// The zlib stream of the n input bytes, compressed on the given number of threads; 0 when it does not fit.
int32_t DeflateChunked(uint8_t* output, size_t capacity, const uint8_t* input, size_t n, int threads) {
    std::vector<ChunkResult> results(ChunkCount(n));
    Scratch scratch(results.size(), results);
    if (!scratch.ok())
        return 0;
    std::atomic<size_t> next{0};
    parallel::RunWorkers(threads, threads, [&](int) { CompressChunks(input, n, scratch, results, next); });

    size_t at = 0;
    const auto append = [&](const void* from, size_t length) {
        if (length > capacity - at)
            return false;
        std::memcpy(output + at, from, length);
        at += length;
        return true;
    };
    bool complete = append(zlibHeader, sizeof zlibHeader);
    uLong adler = adler32(0, Z_NULL, 0);
    for (size_t i = 0; complete && i < results.size(); ++i) {
        const size_t length = std::min(chunkLength, n - i * chunkLength);
        complete = results[i].done && append(scratch.Slot(i), results[i].written);
        adler = adler32_combine(adler, results[i].adler, static_cast<z_off_t>(length));
    }
    const uint8_t trailer[adlerLength] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                          static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
    if (!complete || !append(trailer, sizeof trailer) || at > int32Max) {
        basVeltrixScratch::Wipe(output, at); // no part of an unfinished stream is handed over
        return 0;
    }
    return static_cast<int32_t>(at);
}

int32_t DeflateWhole(uint8_t* output, size_t capacity, const uint8_t* input, size_t n) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(compressionLevel);
    if (!compressor)
        return 0;
    const size_t written = libdeflate_zlib_compress(compressor, input, n, output, capacity);
    libdeflate_free_compressor(compressor);
    return static_cast<int32_t>(written); // at most capacity; 0 when it did not fit
}

} // namespace

int32_t ZLIB_Deflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    if (inputLength < 0 || outputLength < 0 || (inputLength > 0 && !input))
        return 0;
    const auto n = static_cast<size_t>(inputLength);
    const size_t chunks = ChunkCount(n);
    if (outputLength == 0) {
        // Room for either way of compressing, whichever the second call takes.
        const size_t bound =
            chunks >= minParallelChunks ? std::max(LibdeflateBound(n), ChunkedBound(n)) : LibdeflateBound(n);
        return bound > int32Max ? 0 : static_cast<int32_t>(bound);
    }
    if (!output)
        return 0;
    const auto capacity = static_cast<size_t>(outputLength);
    const size_t threads = std::min(static_cast<size_t>(parallel::WorkerCount()), chunks);
    if (threads >= minParallelChunksOfFewDistinct || (threads >= minParallelChunks && !FewDistinctThroughout(input, n)))
        return DeflateChunked(output, capacity, input, n, static_cast<int>(threads));
    return DeflateWhole(output, capacity, input, n);
}

int32_t ZLIB_Inflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    if (inputLength < 0 || outputLength < 0 || (inputLength > 0 && !input) || (outputLength > 0 && !output))
        return -1;
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        return -1;
    size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(decompressor, input, static_cast<size_t>(inputLength),
                                                                output, static_cast<size_t>(outputLength), &produced);
    libdeflate_free_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS ? static_cast<int32_t>(produced) : -1;
}

} // namespace basVeltrix
