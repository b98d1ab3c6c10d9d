// SPDX-License-Identifier: MIT
#include "codec/basHushfold.h"

#include "parallel/parts.h"

#include <algorithm>
#include <array>

namespace basHushfold {

namespace {

// The register is kept in the top 24 bits of a 32-bit word, so that eight bytes can be folded in per step
// (slicing-by-16) with the same result as the bitwise rule.
constexpr uint32_t polynomial = 0x864CFB00; // 0x1864CFB without its x^24 term, moved to the top bits
constexpr uint32_t initial = 0xB704CE;

using Table = std::array<std::array<uint32_t, 256>, 16>;

constexpr Table MakeTables() {
    Table t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = b << 24;
        for (int i = 0; i < 8; ++i)
            r = (r & 0x80000000) ? (r << 1) ^ polynomial : r << 1;
        t[0][b] = r;
    }
    for (size_t k = 1; k < 16; ++k)
        for (uint32_t b = 0; b < 256; ++b)
            t[k][b] = (t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 24];
    return t;
}
constexpr Table tables = MakeTables();

uint32_t LoadBigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The register after data, from the register r.
uint32_t Register(uint32_t r, std::span<const uint8_t> data) {
    const uint8_t* p = data.data();
    size_t n = data.size();
    for (; n >= 16; n -= 16, p += 16) {
        const uint32_t a = r ^ LoadBigEndian(p);
        const uint32_t b = LoadBigEndian(p + 4);
        const uint32_t c = LoadBigEndian(p + 8);
        const uint32_t d = LoadBigEndian(p + 12);
        r = tables[15][a >> 24] ^ tables[14][a >> 16 & 0xFF] ^ tables[13][a >> 8 & 0xFF] ^ tables[12][a & 0xFF] ^
            tables[11][b >> 24] ^ tables[10][b >> 16 & 0xFF] ^ tables[9][b >> 8 & 0xFF] ^ tables[8][b & 0xFF] ^
            tables[7][c >> 24] ^ tables[6][c >> 16 & 0xFF] ^ tables[5][c >> 8 & 0xFF] ^ tables[4][c & 0xFF] ^
            tables[3][d >> 24] ^ tables[2][d >> 16 & 0xFF] ^ tables[1][d >> 8 & 0xFF] ^ tables[0][d & 0xFF];
    }
    for (; n > 0; --n, ++p)
        r = (r << 8) ^ tables[0][(r >> 24) ^ *p];
    return r;
}

// Registers (in the top 24 bits) as polynomials modulo the generator: the product of a and b.
uint32_t Multiply(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = 0x80000000; bit >= 0x100; bit >>= 1) {
        product = (product & 0x80000000) ? (product << 1) ^ polynomial : product << 1;
        if (b & bit)
            product ^= a;
    }
    return product;
}

// x to the power 8 * bytes modulo the generator: what a register is multiplied by when that many zero bytes
// pass through it.
uint32_t ZeroBytesFactor(size_t bytes) {
    uint32_t factor = 1u << 8;  // x^0
    uint32_t square = 1u << 16; // x^8
    for (; bytes > 0; bytes >>= 1) {
        if (bytes & 1)
            factor = Multiply(factor, square);
        square = Multiply(square, square);
    }
    return factor;
}

// Starting a thread costs about as much as checksumming this many bytes.
constexpr size_t checkedPerStart = size_t{100} << 10;
constexpr int maxParts = 64;

} // namespace

// A large buffer is checksummed in parts on several threads, each part from a zero register, and the parts'
// registers joined: the register is linear in the bytes, so the register after A then B is the register after
// A moved on by B's length, plus the register of B alone.
int32_t Crc24(std::span<const uint8_t> data) {
    std::array<uint32_t, maxParts> registers{};
    const parallel::Split split =
        parallel::RunInParts(data.size(), checkedPerStart, maxParts, [&](int part, size_t begin, size_t end) {
            const std::span<const uint8_t> bytes = data.subspan(begin, end - begin);
            registers[static_cast<size_t>(part)] = Register(part == 0 ? initial << 8 : 0, bytes);
        });
    uint32_t r = registers[0];
    for (int part = 1; part < split.count; ++part)
        r = Multiply(r, ZeroBytesFactor(split.End(part) - split.Begin(part))) ^ registers[static_cast<size_t>(part)];
    return static_cast<int32_t>(r >> 8);
}

} // namespace basHushfold
