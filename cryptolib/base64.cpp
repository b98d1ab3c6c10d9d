// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"

#include <array>
#include <limits>

namespace basVeltrix {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t skip = 0xFF;
constexpr uint8_t end = 0xFE;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> table{};
    table.fill(skip);
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(alphabet[i])] = i;
    table['='] = end;
    return table;
}
constexpr std::array<uint8_t, 256> decodeTable = MakeDecodeTable();

// Bytes that `symbols` Base64 characters decode to; -1 when a final group of one character is left over.
int64_t DecodedLength(int64_t symbols) {
    const int64_t rest = symbols % 4;
    if (rest == 1)
        return -1;
    return symbols / 4 * 3 + (rest == 0 ? 0 : rest - 1);
}

} // namespace

int32_t CNV_B64StrFromBytes(char* output, int32_t outputLength, const uint8_t* input, int32_t inputLength) {
    if (inputLength <= 0 || !input || outputLength < 0)
        return 0;
    const int64_t needed = (static_cast<int64_t>(inputLength) + 2) / 3 * 4;
    if (needed > std::numeric_limits<int32_t>::max())
        return 0;
    if (outputLength == 0)
        return static_cast<int32_t>(needed);
    if (!output || outputLength < needed)
        return 0;

    const uint8_t* in = input;
    char* out = output;
    int32_t left = inputLength;
    for (; left >= 3; left -= 3, in += 3, out += 4) {
        const uint32_t v = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
        out[0] = alphabet[v >> 18];
        out[1] = alphabet[v >> 12 & 63];
        out[2] = alphabet[v >> 6 & 63];
        out[3] = alphabet[v & 63];
    }
    if (left > 0) {
        const uint32_t v = uint32_t{in[0]} << 16 | (left == 2 ? uint32_t{in[1]} << 8 : 0);
        out[0] = alphabet[v >> 18];
        out[1] = alphabet[v >> 12 & 63];
        out[2] = left == 2 ? alphabet[v >> 6 & 63] : '=';
        out[3] = '=';
    }
    return static_cast<int32_t>(needed);
}

// Characters outside the alphabet are skipped, so armour quoted in a reply, with trailing blanks or with any
// line-end convention decodes as if it stood alone.
int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::string_view input) {
    if (outputLength < 0 || input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    if (outputLength == 0) {
        int64_t symbols = 0;
        for (const char c : input) {
            const uint8_t v = decodeTable[static_cast<uint8_t>(c)];
            if (v == end)
                break;
            symbols += v != skip;
        }
        const int64_t bytes = DecodedLength(symbols);
        return bytes <= 0 || bytes > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(bytes);
    }
    if (!output)
        return 0;

    int64_t written = 0;
    uint32_t group = 0;
    int filled = 0;
    for (const char c : input) {
        const uint8_t v = decodeTable[static_cast<uint8_t>(c)];
        if (v == end)
            break;
        if (v == skip)
            continue;
        group = group << 6 | v;
        if (++filled == 4) {
            if (written + 3 > outputLength)
                return 0;
            output[written++] = static_cast<uint8_t>(group >> 16);
            output[written++] = static_cast<uint8_t>(group >> 8);
            output[written++] = static_cast<uint8_t>(group);
            group = 0;
            filled = 0;
        }
    }
    if (filled == 1)
        return 0;
    if (filled > 1) {
        group <<= 6 * (4 - filled);
        if (written + filled - 1 > outputLength)
            return 0;
        output[written++] = static_cast<uint8_t>(group >> 16);
        if (filled == 3)
            output[written++] = static_cast<uint8_t>(group >> 8);
    }
    return written > 0 ? static_cast<int32_t>(written) : 0;
}

} // namespace basVeltrix
