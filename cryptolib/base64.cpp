// SPDX-License-Identifier: MIT
#include "cryptolib/basVeltrix.h"
#include "parallel/parts.h"
#include "parallel/workers.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

namespace basVeltrix {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t skip = 0xFF;
// Starting a thread costs about as much as encoding this many bytes.
constexpr size_t encodedPerStart = size_t{128} << 10;
constexpr int maxEncodingParts = 16;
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

    // Whole groups of three bytes are encoded in parts on several threads, each into its own stretch of the text.
    // The parts cut the groups' bytes, and a third of a part's bounds are whole groups.
    const size_t groups = static_cast<size_t>(inputLength) / 3;
    const auto encode = [&](size_t from, size_t to) {
        const uint8_t* in = input + from * 3;
        char* out = output + from * 4;
        for (size_t g = from; g < to; ++g, in += 3, out += 4) {
            const uint32_t v = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
            out[0] = alphabet[v >> 18];
            out[1] = alphabet[v >> 12 & 63];
            out[2] = alphabet[v >> 6 & 63];
            out[3] = alphabet[v & 63];
        }
    };
    parallel::RunInParts(groups * 3, encodedPerStart, maxEncodingParts,
                         [&](int, size_t begin, size_t end) { encode(begin / 3, end / 3); });
    const uint8_t* in = input + groups * 3;
    char* out = output + groups * 4;
    const int32_t left = inputLength - static_cast<int32_t>(groups * 3);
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

// The alphabet characters in front of the first "=" of in[0, n), and whether there is one. Runs short enough
// for a count in the character's own width keep the loop one of vector lanes.
template <class Char> int64_t CountSymbols(const Char* text, size_t n, bool& equalsSign) {
    constexpr size_t run = 128;
    const auto* in = reinterpret_cast<const Unit<Char>*>(text);
    int64_t symbols = 0;
    equalsSign = false;
    for (size_t at = 0; at < n; at += run) {
        const size_t m = std::min(run, n - at);
        Unit<Char> count = 0;
        Unit<Char> equals = 0;
        for (size_t i = 0; i < m; ++i) {
            count += IsSymbol(in[at + i]);
            equals |= in[at + i] == '=';
        }
        if (!equals) {
            symbols += count;
            continue;
        }
        for (size_t i = at; in[i] != '='; ++i)
            symbols += IsSymbol(in[i]);
        equalsSign = true;
        break;
    }
    return symbols;
}

// Decodes `groups` whole groups of four alphabet characters from in on, after skipping its first `skip`
// alphabet characters; every character other than the alphabet's is skipped. The text holds them all before
// end and before any "=".
template <class Char> void DecodeGroups(const Char* in, const Char* end, int64_t skip, int64_t groups, uint8_t* out) {
    for (; skip > 0; ++in)
        skip -= ValueOf(*in) < 64;
    const auto put = [&out](uint32_t group) {
        out[0] = static_cast<uint8_t>(group >> 16);
        out[1] = static_cast<uint8_t>(group >> 8);
        out[2] = static_cast<uint8_t>(group);
        out += 3;
    };
    while (groups > 0) {
        // Nearly all of a body is groups of four alphabet characters in a row.
        for (; groups > 0 && end - in >= 4; in += 4, --groups) {
            const uint32_t a = ValueOf(in[0]), b = ValueOf(in[1]), c = ValueOf(in[2]), d = ValueOf(in[3]);
            if ((a | b | c | d) >= 64)
                break;
            put(a << 18 | b << 12 | c << 6 | d);
        }
        if (groups == 0)
            break;
        uint32_t group = 0;
        for (int filled = 0; filled < 4;) {
            const uint8_t v = ValueOf(*in++);
            if (v < 64) {
                group = group << 6 | v;
                ++filled;
            }
        }
        put(group);
        --groups;
    }
}

// What starting a thread costs, in characters counted and characters decoded.
constexpr size_t countedPerStart = size_t{200} << 10;
constexpr size_t decodedPerStart = size_t{40} << 10;
constexpr int maxParts = 64;

// Characters outside the alphabet are skipped, so armour quoted in a reply, with trailing blanks or with any
// line-end convention decodes as if it stood alone. A long text is read in parts on several threads: the
// characters each part holds are counted first, which tells every part where its groups start and where in
// the output they go.
template <class Char> int32_t Decode(uint8_t* output, int32_t outputLength, std::basic_string_view<Char> input) {
    if (outputLength < 0 || input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    const size_t size = input.size();
    // A size query only counts; a decoding counts the characters of its parts first and then decodes them.
    std::array<int64_t, maxParts> counts{};
    std::array<bool, maxParts> equalsSign{};
    const parallel::Split split = parallel::RunInParts(
        size, outputLength == 0 ? countedPerStart : decodedPerStart, maxParts, [&](int part, size_t begin, size_t end) {
            const auto k = static_cast<size_t>(part);
            counts[k] = CountSymbols(input.data() + begin, end - begin, equalsSign[k]);
        });
    const int parts = split.count;
    // The data ends at the first "=": the parts behind the one that holds it do not count.
    std::array<int64_t, maxParts + 1> firstSymbol{};
    int last = parts - 1;
    for (int part = 0; part < parts; ++part) {
        const auto k = static_cast<size_t>(part);
        firstSymbol[k + 1] = firstSymbol[k] + counts[k];
        if (equalsSign[k]) {
            last = part;
            break;
        }
    }
    const int64_t symbols = firstSymbol[static_cast<size_t>(last) + 1];
    const int64_t bytes = DecodedLength(symbols);
    if (outputLength == 0)
        return bytes <= 0 || bytes > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(bytes);
    if (!output || bytes <= 0 || bytes > outputLength)
        return 0;

    // Each part decodes the groups that start in it, reading on into the next part for the end of its last one.
    const int64_t groups = symbols / 4;
    const Char* end = input.data() + split.End(last);
    const auto firstGroup = [&](int part) {
        return part > last ? groups : std::min(groups, (firstSymbol[static_cast<size_t>(part)] + 3) / 4);
    };
    parallel::RunWorkers(last + 1, last + 1, [&](int part) {
        const int64_t first = firstGroup(part);
        const int64_t count = firstGroup(part + 1) - first;
        if (count > 0)
            DecodeGroups(input.data() + split.Begin(part), end, first * 4 - firstSymbol[static_cast<size_t>(part)],
                         count, output + first * 3);
    });

    // The last two or three characters, if any, make one or two bytes more.
    if (const int rest = static_cast<int>(symbols % 4); rest > 0) {
        const Char* at =
            equalsSign[static_cast<size_t>(last)] ? std::find(input.data() + split.Begin(last), end, Char('=')) : end;
        uint32_t values[3] = {};
        for (int i = rest; i > 0;) {
            const uint8_t v = ValueOf(*--at);
            if (v < 64)
                values[--i] = v;
        }
        const uint32_t group = values[0] << 18 | values[1] << 12 | values[2] << 6;
        output[groups * 3] = static_cast<uint8_t>(group >> 16);
        if (rest == 3)
            output[groups * 3 + 1] = static_cast<uint8_t>(group >> 8);
    }
    return static_cast<int32_t>(bytes);
}

} // namespace

int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::string_view input) {
    return Decode(output, outputLength, input);
}

int32_t CNV_BytesFromB64Str(uint8_t* output, int32_t outputLength, std::u16string_view input) {
    return Decode(output, outputLength, input);
}

} // namespace basVeltrix
