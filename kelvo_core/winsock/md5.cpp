// MD5 after RFC 1321: 64-byte blocks, four rounds of sixteen steps.
#include "kelvo_core/winsock/md5.h"

#include <cstring>

namespace {

constexpr std::uint32_t kStart[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Per-step shifts of the four rounds.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The sine table: floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr std::uint32_t Rotate(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Encode(unsigned char* out, const std::uint32_t* in, int words) {
  for (int i = 0; i < words; ++i) {
    out[4 * i] = static_cast<unsigned char>(in[i]);
    out[4 * i + 1] = static_cast<unsigned char>(in[i] >> 8);
    out[4 * i + 2] = static_cast<unsigned char>(in[i] >> 16);
    out[4 * i + 3] = static_cast<unsigned char>(in[i] >> 24);
  }
}

}  // namespace

void MD5_Transform(std::uint32_t state[4], const unsigned char block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = static_cast<std::uint32_t>(block[4 * i]) |
           static_cast<std::uint32_t>(block[4 * i + 1]) << 8 |
           static_cast<std::uint32_t>(block[4 * i + 2]) << 16 |
           static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t f;
    int k;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        k = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        k = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        k = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        k = (7 * i) % 16;
        break;
    }
    const std::uint32_t next = b + Rotate(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5Init(MD5_CTX* context, std::uint32_t seed) {
  context->count[0] = context->count[1] = 0;
  for (int i = 0; i < 4; ++i)
    context->state[i] = kStart[i] + seed * static_cast<std::uint32_t>(i + 1);
  std::memset(context->buffer, 0, sizeof context->buffer);
  std::memset(context->digest, 0, sizeof context->digest);
}

void MD5Update(MD5_CTX* context, const unsigned char* input, std::uint32_t length) {
  std::uint32_t index = (context->count[0] >> 3) & 0x3F;
  const std::uint32_t bits = length << 3;
  context->count[0] += bits;
  if (context->count[0] < bits) ++context->count[1];
  context->count[1] += length >> 29;
  const std::uint32_t room = 64 - index;
  std::uint32_t i = 0;
  if (length >= room) {
    std::memcpy(context->buffer + index, input, room);
    MD5_Transform(context->state, context->buffer);
    for (i = room; i + 63 < length; i += 64) MD5_Transform(context->state, input + i);
    index = 0;
  }
  if (length > i) std::memcpy(context->buffer + index, input + i, length - i);
}

void MD5Final(MD5_CTX* context) {
  unsigned char bits[8];
  Encode(bits, context->count, 2);
  static const unsigned char kPadding[64] = {0x80};
  const std::uint32_t index = (context->count[0] >> 3) & 0x3F;
  const std::uint32_t pad = index < 56 ? 56 - index : 120 - index;
  MD5Update(context, kPadding, pad);
  MD5Update(context, bits, 8);
  Encode(context->digest, context->state, 4);
}

void CalculateMD5(const unsigned char* bytes, std::uint32_t length, char out[33]) {
  MD5_CTX context;
  MD5Init(&context, 0);
  MD5Update(&context, bytes, length);
  MD5Final(&context);
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[context.digest[i] >> 4];
    out[2 * i + 1] = kHex[context.digest[i] & 0x0F];
  }
  out[32] = '\0';
}
