// MD5 against the RFC 1321 test suite and against Python's hashlib over
// lengths around the block and padding boundaries, fed in uneven chunks.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kelvo_core/winsock/buffer.h"
#include "kelvo_core/winsock/md5.h"
#include "kelvo_core/winsock/tools.h"

namespace {

// Checks MD5 by several routes that must agree: the one-shot call, the context fed piece by piece,
// and the string and buffer helpers. Fixed vectors come first. Then generated inputs go through a
// temporary file to a Python process, whose printed digests are matched to the inputs by position,
// so both sides must keep the same order. Running it needs python3 on the path.
std::string Digest(const std::string& text) {
  char out[33];
  CalculateMD5(reinterpret_cast<const unsigned char*>(text.data()),
               static_cast<std::uint32_t>(text.size()), out);
  return out;
}

struct Vector {
  const char* input;
  const char* digest;
};

TEST(Md5Digest, Rfc1321TestSuite) {
  const Vector suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},

  };
  // 80 bytes fill one 64-byte block and leave 16 over, so the digest depends on carrying state
  // into a second block.
  std::string eighty;
  for (int i = 0; i < 8; ++i) eighty += "1234567890";
  EXPECT_EQ(Digest(eighty), "57edf4a22be3c955ac49da2e2107b67a");
  for (const Vector& v : suite) {
    EXPECT_EQ(Digest(v.input), v.digest) << '"' << v.input << '"';
    EXPECT_STREQ(CTools::md5string(v.input), v.digest);
  }
}

// Random bytes of every length 0..200 plus a few large ones, hashed whole and
// in random chunks, compared with hashlib's answers for the same bytes.
TEST(Md5Digest, AgreesWithHashlib) {
  // The fixed seed makes bytes and chunk sizes repeat on every run, so a failing length can be
  // reproduced.
  std::mt19937 rng(12345);
  std::vector<std::vector<unsigned char>> inputs;
  // Covers the padding edge: 55 bytes plus the 0x80 marker and the 8-byte length make exactly 64,
  // while 56 bytes need another block.
  for (int n = 0; n <= 200; ++n) inputs.emplace_back(n);
  for (int n : {4095, 4096, 65537}) inputs.emplace_back(n);
  for (auto& in : inputs)
    for (auto& byte : in) byte = static_cast<unsigned char>(rng());

  char path[] = "/tmp/kelvo_md5_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "wb");
  for (const auto& in : inputs) {
    const std::uint32_t n = static_cast<std::uint32_t>(in.size());
    // Each record is a 4-byte length, then the bytes. Python unpacks it as little-endian, so this
    // host-order write relies on a little-endian machine. An empty input still writes its length
    // and so still gets a digest line.
    std::fwrite(&n, 4, 1, f);
    if (!in.empty()) std::fwrite(in.data(), 1, in.size(), f);
  }
  // Closing flushes the stream; Python would otherwise read a truncated file.
  std::fclose(f);
  const std::string cmd =
      std::string(
          "python3 -c \"import hashlib,struct,sys\n"
          "d=open(sys.argv[1],'rb').read();i=0\n"
          "while i<len(d):\n"
          " n=struct.unpack('<I',d[i:i+4])[0];print(hashlib.md5(d[i+4:i+4+n]).hexdigest());"
          "i+=4+n\" ") +
      path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> expected;
  char line[64];
  while (std::fgets(line, sizeof line, p)) expected.emplace_back(line, 32);
  pclose(p);
  unlink(path);
  ASSERT_EQ(expected.size(), inputs.size());

  for (size_t k = 0; k < inputs.size(); ++k) {
    const auto& in = inputs[k];
    char whole[33];
    CalculateMD5(in.data(), static_cast<std::uint32_t>(in.size()), whole);
    EXPECT_EQ(std::string(whole), expected[k]) << "length " << in.size();

    MD5_CTX ctx;
    MD5Init(&ctx, 0);
    size_t at = 0;
    while (at < in.size()) {
      // Pieces run from 0 to 69 bytes, so empty updates and updates longer than a block both
      // occur.
      const size_t piece = std::min<size_t>(in.size() - at, rng() % 70);
      MD5Update(&ctx, in.data() + at, static_cast<std::uint32_t>(piece));
      at += piece;
    }
    MD5Final(&ctx);
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last one
    // lands at hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
    EXPECT_EQ(std::string(hex), expected[k]) << "chunked, length " << in.size();

    CBuffer b;
    b.StreamWrite(in.data(), static_cast<int>(in.size()));
    b.readbyte();  // positions do not matter: the whole contents are hashed
    EXPECT_EQ(std::string(CTools::md5buffer(&b)), expected[k]);
  }
}

TEST(Md5Digest, SeedChangesTheStartWords) {
  MD5_CTX plain, seeded;
  MD5Init(&plain, 0);
  MD5Init(&seeded, 7);
  EXPECT_EQ(plain.state[0], 0x67452301u);
  EXPECT_EQ(plain.state[3], 0x10325476u);
  for (int i = 0; i < 4; ++i) EXPECT_NE(plain.state[i], seeded.state[i]);
}

}  // namespace
