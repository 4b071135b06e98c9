// The 16-colour palette, CRC-32, Adler-32 and a palette PNG writer with its own small deflate.
#include "host/png.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "host/host.h"

namespace {

// Slicing-by-8 tables: the trace takes the CRC of the whole screen every frame.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

// Runs the CRC register (not inverted) over the bytes.
uint32_t CrcUpdate(uint32_t c, const uint8_t* data, size_t length) {
    while (length >= 8) {
        const uint32_t lo = c ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                 uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24);
        c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^
            kCrc[4][lo >> 24] ^ kCrc[3][data[4]] ^ kCrc[2][data[5]] ^ kCrc[1][data[6]] ^
            kCrc[0][data[7]];
        data += 8;
        length -= 8;
    }
    while (length-- > 0) c = kCrc[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__) || defined(__i386__)

// Folding (after Intel's "Fast CRC Computation Using PCLMULQDQ"): a 128-bit lane n bits ahead
// of the data it folds into is worth, mod P, its two halves times x^(n+32) and x^(n-32) mod P.
// In the CRC's reversed bit order that constant is the 32 bits mirrored, shifted up one.
constexpr uint64_t FoldConstant(size_t n) {
    uint64_t r = 1;
    for (size_t i = 0; i < n; ++i) {
        r <<= 1;
        if (r >> 32) r ^= 0x104C11DB7u;
    }
    uint64_t mirrored = 0;
    for (int i = 0; i < 32; ++i)
        if ((r >> i) & 1) mirrored |= uint64_t{1} << (31 - i);
    return mirrored << 1;
}
static_assert(FoldConstant(4 * 128 + 32) == 0x154442BD4u, "the paper's k1");
static_assert(FoldConstant(128 - 32) == 0x0CCAA009Eu, "the paper's k4");

template <size_t n>
constexpr long long kFold = static_cast<long long>(FoldConstant(n));

// Folds a lane onto the one `k` is for, and adds the data found there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i k,
                                                             __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds the one lane left on over whole 16-byte blocks. The lane is then a 16-byte message
// with the same CRC as all before it, from a register of zero; the tables finish it and the tail.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t FinishFolding(__m128i v,
                                                                       const uint8_t* data,
                                                                       size_t length) {
    const __m128i k = _mm_set_epi64x(kFold<128 - 32>, kFold<128 + 32>);
    for (; length >= 16; data += 16, length -= 16) v = Fold(v, k, Load(data));
    uint8_t lane[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), v);
    return ~CrcUpdate(CrcUpdate(0, lane, sizeof lane), data, length);
}

// Eight lanes of 16 bytes: the products of one step do not wait on each other.
constexpr size_t kLanes = 8;
constexpr size_t kStep = kLanes * 16;

__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Folding(const uint8_t* data, size_t length,
                                                               uint32_t crc) {
    if (length < kStep) return ~CrcUpdate(~crc, data, length);
    // The register goes into the first four bytes; from there on the lanes stand for the
    // message, each folded forward onto the data one step on.
    __m128i x[kLanes];
    for (size_t i = 0; i < kLanes; ++i) x[i] = Load(data + 16 * i);
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(~crc)));
    data += kStep;
    length -= kStep;
    const __m128i kStepOn = _mm_set_epi64x(kFold<kStep * 8 - 32>, kFold<kStep * 8 + 32>);
    for (; length >= kStep; data += kStep, length -= kStep)
        for (size_t i = 0; i < kLanes; ++i) x[i] = Fold(x[i], kStepOn, Load(data + 16 * i));

    const __m128i kLaneOn = _mm_set_epi64x(kFold<128 - 32>, kFold<128 + 32>);
    __m128i v = x[0];
    for (size_t i = 1; i < kLanes; ++i) v = Fold(v, kLaneOn, x[i]);
    return FinishFolding(v, data, length);
}

// The same with eight 32-byte lanes, two 16-byte lanes in each, where the CPU multiplies
// both halves of an AVX register in one instruction.
constexpr size_t kWideStep = kLanes * 32;

#define WIDE_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

WIDE_TARGET inline __m256i WideFold(__m256i lane, __m256i k, __m256i next) {
    const __m256i lo = _mm256_clmulepi64_epi128(lane, k, 0x00);
    const __m256i hi = _mm256_clmulepi64_epi128(lane, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

WIDE_TARGET inline __m256i WideLoad(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <size_t bits>
WIDE_TARGET inline __m256i WideConstant() {
    return _mm256_set_epi64x(kFold<bits - 32>, kFold<bits + 32>, kFold<bits - 32>,
                             kFold<bits + 32>);
}

WIDE_TARGET uint32_t Crc32WideFolding(const uint8_t* data, size_t length, uint32_t crc) {
    if (length < kWideStep) return Crc32Folding(data, length, crc);
    __m256i x[kLanes];
    for (size_t i = 0; i < kLanes; ++i) x[i] = WideLoad(data + 32 * i);
    x[0] =
        _mm256_xor_si256(x[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(~crc))));
    data += kWideStep;
    length -= kWideStep;
    const __m256i kStepOn = WideConstant<kWideStep * 8>();
    for (; length >= kWideStep; data += kWideStep, length -= kWideStep)
        for (size_t i = 0; i < kLanes; ++i) x[i] = WideFold(x[i], kStepOn, WideLoad(data + 32 * i));

    const __m256i kLaneOn = WideConstant<256>();
    __m256i v = x[0];
    for (size_t i = 1; i < kLanes; ++i) v = WideFold(v, kLaneOn, x[i]);
    // The low half comes first in the message.
    const __m128i kHalfOn = _mm_set_epi64x(kFold<128 - 32>, kFold<128 + 32>);
    return FinishFolding(Fold(_mm256_castsi256_si128(v), kHalfOn, _mm256_extracti128_si256(v, 1)),
                         data, length);
}

#undef WIDE_TARGET

#endif

uint32_t Adler32(const uint8_t* data, size_t length) {
    uint32_t a = 1, b = 0;
    while (length > 0) {
        const size_t run = length < 5552 ? length : 5552;  // largest run without overflow
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += run;
        length -= run;
    }
    return (b << 16) | a;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Bits go out least significant first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t bits, int count) {
        acc_ |= static_cast<uint64_t>(bits) << used_;
        used_ += count;
        while (used_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    // A Huffman code goes out most significant bit first.
    void PutCode(uint32_t code, int count) {
        uint32_t reversed = 0;
        for (int i = 0; i < count; ++i) reversed |= ((code >> i) & 1u) << (count - 1 - i);
        Put(reversed, count);
    }
    void Flush() {
        if (used_ > 0) Put(0, 8 - used_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int used_ = 0;
};

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed Huffman code of a literal/length symbol (0..287).
void PutLiteralLength(BitWriter& bits, int symbol) {
    if (symbol < 144)
        bits.PutCode(0x30u + static_cast<uint32_t>(symbol), 8);
    else if (symbol < 256)
        bits.PutCode(0x190u + static_cast<uint32_t>(symbol - 144), 9);
    else if (symbol < 280)
        bits.PutCode(static_cast<uint32_t>(symbol - 256), 7);
    else
        bits.PutCode(0xC0u + static_cast<uint32_t>(symbol - 280), 8);
}

void PutMatch(BitWriter& bits, int length, int distance) {
    int l = 28;
    while (kLengthBase[l] > length) --l;
    PutLiteralLength(bits, 257 + l);
    if (kLengthExtra[l]) bits.Put(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > distance) --d;
    bits.PutCode(static_cast<uint32_t>(d), 5);
    if (kDistanceExtra[d])
        bits.Put(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxChain = 48;
constexpr int kHashBits = 15;

int Hash3(const uint8_t* p) {
    const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return static_cast<int>((v * 2654435761u) >> (32 - kHashBits));
}

// One final block of fixed Huffman codes, greedy matches found through hash chains.
void DeflateFixed(const uint8_t* data, int length, std::vector<uint8_t>& out) {
    BitWriter bits(out);
    bits.Put(1, 1);  // final block
    bits.Put(1, 2);  // fixed Huffman codes
    std::vector<int> head(size_t{1} << kHashBits, -1);
    std::vector<int> prev(static_cast<size_t>(length > 0 ? length : 1), -1);
    auto insert = [&](int pos) {
        if (pos + kMinMatch > length) return;
        const int h = Hash3(data + pos);
        prev[static_cast<size_t>(pos)] = head[static_cast<size_t>(h)];
        head[static_cast<size_t>(h)] = pos;
    };
    int pos = 0;
    while (pos < length) {
        int bestLength = 0, bestDistance = 0;
        if (pos + kMinMatch <= length) {
            const int limit = length - pos < kMaxMatch ? length - pos : kMaxMatch;
            int candidate = head[static_cast<size_t>(Hash3(data + pos))];
            for (int chain = 0; candidate >= 0 && pos - candidate <= kWindow && chain < kMaxChain;
                 ++chain) {
                int n = 0;
                while (n < limit && data[candidate + n] == data[pos + n]) ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = pos - candidate;
                    if (n == limit) break;
                }
                candidate = prev[static_cast<size_t>(candidate)];
            }
        }
        if (bestLength >= kMinMatch) {
            PutMatch(bits, bestLength, bestDistance);
            for (int i = 0; i < bestLength; ++i) insert(pos + i);
            pos += bestLength;
        } else {
            PutLiteralLength(bits, data[pos]);
            insert(pos);
            ++pos;
        }
    }
    PutLiteralLength(bits, 256);  // end of block
    bits.Flush();
}

void PutChunk(std::vector<uint8_t>& file, const char type[5], const std::vector<uint8_t>& data) {
    PutBigEndian(file, static_cast<uint32_t>(data.size()));
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    PutBigEndian(file, Crc32(file.data() + start, file.size() - start));
}

}  // namespace

uint32_t Crc32Tables(const uint8_t* data, size_t length, uint32_t crc) {
    return ~CrcUpdate(~crc, data, length);
}

Crc32Function Crc32FoldingPath() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")) return Crc32Folding;
#endif
    return nullptr;
}

Crc32Function Crc32WideFoldingPath() {
#if defined(__x86_64__) || defined(__i386__)
    if (Crc32FoldingPath() && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("vpclmulqdq"))
        return Crc32WideFolding;
#endif
    return nullptr;
}

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc) {
    static const Crc32Function path = Crc32WideFoldingPath() ? Crc32WideFoldingPath()
                                      : Crc32FoldingPath()   ? Crc32FoldingPath()
                                                             : Crc32Tables;
    return path(data, length, crc);
}

bool WritePalettePng(const std::string& path, int width, int height, const uint8_t* indices,
                     std::string* error) {
    // Each row is filter byte 0 (none) and then the row's indices.
    const int stride = width + 1;
    std::vector<uint8_t> raw(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        row[0] = 0;
        const uint8_t* src = indices + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) row[1 + x] = src[x] & 15;
    }
    const int rawLength = static_cast<int>(raw.size());

    std::vector<uint8_t> zlib = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    // Indices 0..15 are 8-bit literals and matches only shorten them, so the codes never
    // come out longer than stored blocks would.
    DeflateFixed(raw.data(), rawLength, zlib);
    PutBigEndian(zlib, Adler32(raw.data(), raw.size()));

    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(),
                  {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
    std::vector<uint8_t> palette(&kPalette[0][0], &kPalette[0][0] + 48);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "PLTE", palette);
    PutChunk(file, "IDAT", zlib);
    PutChunk(file, "IEND", {});

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    int savedErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (written && !closed) savedErrno = errno;
    if (!written || !closed) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(savedErrno);
        return false;
    }
    return true;
}
