// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"

#include <libdeflate.h>
#include <limits>

namespace basVeltrix {

namespace {
constexpr int compressionLevel = 6;
constexpr size_t int32Max = std::numeric_limits<int32_t>::max();
} // namespace

int32_t ZLIB_Deflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    if (inputLength < 0 || outputLength < 0 || (inputLength > 0 && !input))
        return 0;
    if (outputLength == 0) {
        const size_t bound = libdeflate_zlib_compress_bound(nullptr, static_cast<size_t>(inputLength));
        return bound > int32Max ? 0 : static_cast<int32_t>(bound);
    }
    if (!output)
        return 0;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(compressionLevel);
    if (!compressor)
        return 0;
    const size_t written = libdeflate_zlib_compress(compressor, input, static_cast<size_t>(inputLength), output,
                                                    static_cast<size_t>(outputLength));
    libdeflate_free_compressor(compressor);
    return static_cast<int32_t>(written); // at most outputLength; 0 when it did not fit
}

int32_t ZLIB_Inflate(uint8_t* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    if (inputLength < 0 || outputLength < 0 || (inputLength > 0 && !input) || (outputLength > 0 && !output))
        return -1;
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor)
        return -1;
    size_t produced = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress(decompressor, input, static_cast<size_t>(inputLength), output,
                                   static_cast<size_t>(outputLength), &produced);
    libdeflate_free_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS ? static_cast<int32_t>(produced) : -1;
}

} // namespace basVeltrix
