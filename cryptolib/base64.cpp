// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "cryptolib/base64_utf16.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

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

namespace {

template <class Char> using Unit = std::make_unsigned_t<Char>;

// The character's value in the alphabet, or skip, or end for "=". A UTF-16 unit outside ASCII is skipped.
template <class Char> uint8_t ValueOf(Char c) {
    const Unit<Char> u = static_cast<Unit<Char>>(c);
    if constexpr (sizeof(Char) == 1)
        return decodeTable[u];
    else
        return u < 0x80 ? decodeTable[u] : skip;
}

// The same test as ValueOf(c) < 64 in comparisons alone, so that a loop over many characters vectorises.
template <class Char> bool IsSymbol(Char c) {
    const Unit<Char> u = static_cast<Unit<Char>>(c);
    return (static_cast<Unit<Char>>(u - 'A') < 26) | (static_cast<Unit<Char>>(u - 'a') < 26) |
           (static_cast<Unit<Char>>(u - '0') < 10) | (u == '+') | (u == '/');
}

// The alphabet characters in front of the first "=". Runs short enough for a count in the character's own width
// keep the loop one of vector lanes.
template <class Char> int64_t CountSymbols(std::basic_string_view<Char> input) {
    constexpr size_t run = 128;
    int64_t symbols = 0;
    for (size_t at = 0; at < input.size(); at += run) {
        const Unit<Char>* in = reinterpret_cast<const Unit<Char>*>(input.data()) + at;
        const size_t n = std::min(run, input.size() - at);
        Unit<Char> count = 0;
        Unit<Char> equals = 0;
        for (size_t i = 0; i < n; ++i) {
            count += IsSymbol(in[i]);
            equals |= in[i] == '=';
        }
        if (!equals) {
            symbols += count;
            continue;
        }
        for (size_t i = 0; in[i] != '='; ++i)
            symbols += IsSymbol(in[i]);
        break;
    }
    return symbols;
}

// Characters outside the alphabet are skipped, so armour quoted in a reply, with trailing blanks or with any
// line-end convention decodes as if it stood alone.
template <class Char> int32_t Decode(uint8_t* output, int32_t outputLength, std::basic_string_view<Char> input) {
    if (outputLength < 0 || input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    if (outputLength == 0) {
        const int64_t bytes = DecodedLength(CountSymbols(input));
        return bytes <= 0 || bytes > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(bytes);
    }
    if (!output)
        return 0;

    int64_t written = 0;
    uint32_t group = 0;
    int filled = 0;
    const Char* in = input.data();
    const size_t size = input.size();
    for (size_t i = 0; i < size;) {
        // Four alphabet characters at a group's start, as nearly all of a body is, are one group at once.
        if (filled == 0 && size - i >= 4) {
            const uint32_t a = ValueOf(in[i]), b = ValueOf(in[i + 1]), c = ValueOf(in[i + 2]), d = ValueOf(in[i + 3]);
            if ((a | b | c | d) < 64) {
                if (written + 3 > outputLength)
                    return 0;
                const uint32_t v = a << 18 | b << 12 | c << 6 | d;
                output[written] = static_cast<uint8_t>(v >> 16);
                output[written + 1] = static_cast<uint8_t>(v >> 8);
                output[written + 2] = static_cast<uint8_t>(v);
                written += 3;
                i += 4;
                continue;
            }
        }
        const uint8_t v = ValueOf(in[i++]);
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

} // namespace

int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::string_view input) {
    return Decode(output, outputLength, input);
}

int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::u16string_view input) {
    return Decode(output, outputLength, input);
}

} // namespace basVeltrix
