// SPDX-License-Identifier: GPL-2.0-or-later
// CRC-32 by tables eight bytes a step, and by carry-less multiply on x86 where the processor has
// it.
#include "output/crc32.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define WF_CRC_CLMUL 1
#include <immintrin.h>
// 512-bit lanes too; not on Windows, whose compilers do not align the stack for their spills.
#if !defined(_WIN32)
#define WF_CRC_WIDE 1
#endif
#endif

namespace {

// The polynomial, bit-reflected: bit 31 - k holds the coefficient of x^k.
constexpr uint32_t kPolynomial = 0xEDB88320u;

// table[0][b] is the CRC step of byte b; table[k][b] that of b followed by k zero bytes. Plain
// arrays: the page is built for size, and there std::array's [] is a call.
struct Tables {
    uint32_t table[8][256];
};
constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ ((c & 1) ? kPolynomial : 0);
        t.table[0][b] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (size_t b = 0; b < 256; ++b)
            t.table[k][b] = (t.table[k - 1][b] >> 8) ^ t.table[0][t.table[k - 1][b] & 0xFF];
    return t;
}
constexpr Tables kTables = MakeTables();

[[gnu::always_inline]] inline uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The register moved on over eight bytes.
[[gnu::always_inline]] inline uint32_t EightBytes(const uint8_t* p, uint32_t reg) {
    const auto& t = kTables.table;
    const uint32_t lo = Load32(p) ^ reg, hi = Load32(p + 4);
    return t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
           t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
}

// The product of two polynomials mod P, both reflected (bit 31 the x^0 term).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(8 * bytes) mod P, reflected: the factor that moves a register on past that many zero bytes.
uint32_t ZeroBytesFactor(size_t bytes) {
    uint32_t result = 1u << 31, power = 1u << 23;  // x^0; x^8
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1) result = MultiplyModP(result, power);
        power = MultiplyModP(power, power);
    }
    return result;
}

// The running register (the CRC inverted, as zlib keeps it) over the bytes. A long run is
// taken as four quarters side by side, so that their steps overlap, and their registers joined
// after: the CRC is linear, so the register over a then b is the one over a moved on past |b|
// zero bytes, plus the one over b from zero.
uint32_t TableSteps(const uint8_t* p, size_t length, uint32_t reg) {
    if (length >= 256) {
        const size_t quarter = length / 4 & ~size_t{7};
        uint32_t r1 = 0, r2 = 0, r3 = 0;
        for (const uint8_t* end = p + quarter; p < end; p += 8) {
            reg = EightBytes(p, reg);
            r1 = EightBytes(p + quarter, r1);
            r2 = EightBytes(p + 2 * quarter, r2);
            r3 = EightBytes(p + 3 * quarter, r3);
        }
        const uint32_t factor = ZeroBytesFactor(quarter);
        reg = MultiplyModP(reg, factor) ^ r1;
        reg = MultiplyModP(reg, factor) ^ r2;
        reg = MultiplyModP(reg, factor) ^ r3;
        p += 3 * quarter;
        length -= 4 * quarter;
    }
    for (; length >= 8; p += 8, length -= 8) reg = EightBytes(p, reg);
    for (; length > 0; ++p, --length) reg = kTables.table[0][(reg ^ *p) & 0xFF] ^ (reg >> 8);
    return reg;
}

#if defined(WF_CRC_CLMUL)

// The folding functions are built for these instruction sets alone; the helpers are inlined
// whole into the 512-bit function, so that it clears the upper register halves on return (the
// star loop runs a few times slower after it otherwise).
#define WF_FOLD_TARGET __attribute__((target("pclmul,sse2")))
#define WF_FOLD_HELPER __attribute__((target("pclmul,sse2"), always_inline)) inline
#define WF_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul")))

// x^n mod P, bit-reflected and shifted up one: the multiplier that moves a 64-bit half n - 32
// bits further along the message (the folding constants of the carry-less method).
constexpr uint64_t FoldConstant(int n) {
    uint64_t r = 1;  // x^0, unreflected, 33 bits
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r >> 32) r ^= 0x104C11DB7u;
    }
    uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (r & (uint64_t{1} << bit)) reflected |= uint64_t{1} << (31 - bit);
    return reflected << 1;
}

// The reflected polynomial with its x^32 term, and x^64 / P reflected, for the Barrett step.
constexpr uint64_t kReflectedP = 0x1DB710641u;
constexpr uint64_t kReflectedMu = 0x1F7011641u;

// a moved on as far as its constants say (each half by its own), plus the next 16 bytes.
WF_FOLD_HELPER __m128i Fold(__m128i a, __m128i constants, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, constants, 0x00),
                                       _mm_clmulepi64_si128(a, constants, 0x11)),
                         next);
}

WF_FOLD_HELPER __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

#if defined(WF_CRC_WIDE)
// Fold on four 16-byte parts at once.
WF_WIDE_TARGET inline __m512i WideFold(__m512i a, __m512i constants, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, constants, 0x00),
                                     _mm512_clmulepi64_epi128(a, constants, 0x11), next, 0x96);
}

WF_WIDE_TARGET inline __m512i WideLoad(const uint8_t* p) {
    return _mm512_loadu_si512(p);
}

// The whole 256-byte blocks from p (at least one) folded to 16 bytes still to be moved over
// the rest, p and length moved past them: four 64-byte lanes folded 2048 bits on each step,
// then into one, and its four 16-byte parts into one.
WF_WIDE_TARGET __m128i WideFoldSteps(const uint8_t*& p, size_t& length, uint32_t reg) {
    const long long k2048lo = static_cast<long long>(FoldConstant(2048 + 32));
    const long long k2048hi = static_cast<long long>(FoldConstant(2048 - 32));
    const __m512i by2048 =
        _mm512_set_epi64(k2048hi, k2048lo, k2048hi, k2048lo, k2048hi, k2048lo, k2048hi, k2048lo);
    const long long k512lo = static_cast<long long>(FoldConstant(512 + 32));
    const long long k512hi = static_cast<long long>(FoldConstant(512 - 32));
    const __m512i by512 =
        _mm512_set_epi64(k512hi, k512lo, k512hi, k512lo, k512hi, k512lo, k512hi, k512lo);
    __m512i a = _mm512_xor_si512(WideLoad(p),
                                 _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i b = WideLoad(p + 64), c = WideLoad(p + 128), d = WideLoad(p + 192);
    for (p += 256, length -= 256; length >= 256; p += 256, length -= 256) {
        a = WideFold(a, by2048, WideLoad(p));
        b = WideFold(b, by2048, WideLoad(p + 64));
        c = WideFold(c, by2048, WideLoad(p + 128));
        d = WideFold(d, by2048, WideLoad(p + 192));
    }
    a = WideFold(a, by512, b);
    a = WideFold(a, by512, c);
    a = WideFold(a, by512, d);
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(FoldConstant(128 - 32)),
                                         static_cast<long long>(FoldConstant(128 + 32)));
    uint8_t parts[64];
    _mm512_storeu_si512(parts, a);
    __m128i x = Load(parts);
    x = Fold(x, by128, Load(parts + 16));
    x = Fold(x, by128, Load(parts + 32));
    return Fold(x, by128, Load(parts + 48));
}

bool HasWideCarrylessMultiply() {
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return has;
}
#endif

// The register over the bytes, length a multiple of 16 and at least 64: four 16-byte lanes
// folded 512 bits on each step, then folded into one, brought down to 64 bits and reduced.
WF_FOLD_TARGET uint32_t FoldSteps(const uint8_t* p, size_t length, uint32_t reg) {
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(FoldConstant(512 - 32)),
                                         static_cast<long long>(FoldConstant(512 + 32)));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(FoldConstant(128 - 32)),
                                         static_cast<long long>(FoldConstant(128 + 32)));
    __m128i a;
#if defined(WF_CRC_WIDE)
    if (length >= 256 && HasWideCarrylessMultiply()) {
        a = WideFoldSteps(p, length, reg);
    } else
#endif
    {
        a = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
        __m128i b = Load(p + 16), c = Load(p + 32), d = Load(p + 48);
        for (p += 64, length -= 64; length >= 64; p += 64, length -= 64) {
            a = Fold(a, by512, Load(p));
            b = Fold(b, by512, Load(p + 16));
            c = Fold(c, by512, Load(p + 32));
            d = Fold(d, by512, Load(p + 48));
        }
        a = Fold(a, by128, b);
        a = Fold(a, by128, c);
        a = Fold(a, by128, d);
    }
    for (; length >= 16; p += 16, length -= 16) a = Fold(a, by128, Load(p));

    // 128 bits to 64: the low half moved over the high one; then the low 32 bits of that
    // moved over the rest.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, by128, 0x10));
    const __m128i by64 = _mm_set_epi64x(0, static_cast<long long>(FoldConstant(64)));
    a = _mm_xor_si128(_mm_srli_si128(a, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(a, low32), by64, 0x00));

    // Barrett reduction to the 32-bit remainder.
    const __m128i barrett =
        _mm_set_epi64x(static_cast<long long>(kReflectedMu), static_cast<long long>(kReflectedP));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    a = _mm_xor_si128(a, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 4)));
}

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return has;
}

#endif

}  // namespace

uint32_t Crc32Tables(const uint8_t* data, size_t length, uint32_t crc) {
    return ~TableSteps(data, length, ~crc);
}

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc) {
    uint32_t reg = ~crc;
#if defined(WF_CRC_CLMUL)
    if (length >= 64 && HasCarrylessMultiply()) {
        const size_t folded = length & ~size_t{15};
        reg = FoldSteps(data, folded, reg);
        data += folded;
        length -= folded;
    }
#endif
    return ~TableSteps(data, length, reg);
}
