// MD5 message digest (RFC 1321).
#pragma once

#include <cstdint>

struct MD5_CTX {
  std::uint32_t count[2];  // bits hashed so far, low word first
  std::uint32_t state[4];
  unsigned char buffer[64];
  unsigned char digest[16];
};

// Starts a digest. A non-zero seed offsets each start word by seed times a
// multiplier of its own (1 to 4); seed 0 gives the standard digest.
void MD5Init(MD5_CTX* context, std::uint32_t seed = 0);
void MD5Update(MD5_CTX* context, const unsigned char* input, std::uint32_t length);
// Pads, runs the last blocks and leaves the digest in context->digest.
void MD5Final(MD5_CTX* context);
void MD5_Transform(std::uint32_t state[4], const unsigned char block[64]);

// The digest of the bytes as 32 lowercase hexadecimal digits and a zero byte.
void CalculateMD5(const unsigned char* bytes, std::uint32_t length, char out[33]);
