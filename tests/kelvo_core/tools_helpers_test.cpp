// CTools: wildcards, Adler-32, RC4, dotted addresses, the adapter address
// and raw files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ifaddrs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelvo_core/winsock/buffer.h"
#include "kelvo_core/winsock/tools.h"

namespace {

struct Match {
  const char* text;
  const char* pattern;
  bool expected;
};

TEST(ToolsCompareMatch, WildcardTable) {
  const Match cases[] = {
      {"192.168.1.7", "192.168.*.?", true},
      {"192.168.1.7", "192.168.1.?", true},
      {"192.168.1.7", "192.168.1", false},
      {"192.168.1.7", "*", true},
      {"", "", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "", false},
      {"abc", "a*c", true},
      {"abc", "a*b", false},
      {"abcbc", "a*bc", true},
      {"ab", "a**b*", true},
      {"ABC", "abc", false},
      {"10.0.0.255", "10.*.255", true},
      {"10.0.0.25", "10.*.255", false},
      {"\xE9t\xE9", "?t?", true},
  };
  for (const Match& m : cases) {
    EXPECT_EQ(CTools::comparematch(m.text, m.pattern), m.expected)
        << '"' << m.text << "\" against \"" << m.pattern << '"';
  }
  EXPECT_TRUE(CTools::comparematch(nullptr, nullptr));
}

void Fill(CBuffer& b, const std::vector<unsigned char>& bytes) {
  b.StreamWrite(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(ToolsAdler32, KnownValuesAndZlibBeyondOneRun) {
  CBuffer empty;
  EXPECT_EQ(CTools::adler32(&empty), 1u);
  CBuffer ff;
  Fill(ff, {0xFF});
  EXPECT_EQ(CTools::adler32(&ff), 16777472u);
  CBuffer wiki;
  Fill(wiki, {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'});
  EXPECT_EQ(CTools::adler32(&wiki), 0x11E60398u);

  // 20000 bytes of 0xFF: sums that need the per-run reduction; zlib's answer.
  CBuffer big;
  Fill(big, std::vector<unsigned char>(20000, 0xFF));
  FILE* p = popen("python3 -c \"import zlib;print(zlib.adler32(bytes([255])*20000))\"", "r");
  ASSERT_NE(p, nullptr);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  pclose(p);
  EXPECT_EQ(CTools::adler32(&big), std::stoul(line));
}

TEST(ToolsRc4, KnownStreamsAndRoundTrip) {
  struct Case {
    const char* key;
    const char* plain;
    std::vector<unsigned char> cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
      {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
      {"Secret",
       "Attack at dawn",
       {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
  };
  for (const Case& c : cases) {
    CBuffer b;
    b.writechars(c.plain);
    CTools::encryptedbuffer(&b, c.key);
    EXPECT_EQ(std::vector<unsigned char>(b.data, b.data + b.size), c.cipher) << c.key;
    CTools::encryptedbuffer(&b, c.key);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data), b.size), c.plain);
  }
  CBuffer untouched;
  untouched.writechars("same");
  CTools::encryptedbuffer(&untouched, "");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(untouched.data), untouched.size), "same");
}

TEST(ToolsAddresses, DottedTextsAndNumbers) {
  EXPECT_EQ(CTools::ip2uint("127.0.0.1"), 16777343u);
  EXPECT_EQ(CTools::ip2uint("1.2.3.4"), 0x04030201u);
  EXPECT_EQ(CTools::ip2uint("not an address"), 4294967295u);
  EXPECT_EQ(CTools::ip2uint(nullptr), 4294967295u);
  EXPECT_STREQ(CTools::uint2ip(16777343u), "127.0.0.1");
  EXPECT_STREQ(CTools::uint2ip(0xFFFFFFFFu), "255.255.255.255");
}

// Six pairs of upper-case hex digits with dashes between them.
bool IsDashedUpperHex(const std::string& mac) {
  if (mac.size() != 17) return false;
  for (size_t i = 0; i < mac.size(); ++i) {
    const char c = mac[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i % 3 == 2 ? c != '-' : !hex) return false;
  }
  return true;
}

TEST(ToolsAdapter, MacAddressIsDashedUpperHexOrEmpty) {
  const std::string mac = CTools::getmacaddress();
  EXPECT_TRUE(mac.empty() || IsDashedUpperHex(mac)) << mac;
}

class ToolsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kelvo_tools_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/raw.bin";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

TEST_F(ToolsFiles, WriteReadSeekAndSize) {
  auto f = CTools::BinOpen(path_.c_str(), 2);
  ASSERT_NE(f, platform::net::kInvalidFile);
  CBuffer out;
  out.writechars("0123456789");
  out.readbyte();
  out.readbyte();  // the unread bytes are written, positions stay
  EXPECT_EQ(CTools::BinWrite(f, &out), 8);
  EXPECT_EQ(out.readpos, 2);
  EXPECT_EQ(CTools::BinGetPos(f), 8);
  EXPECT_EQ(CTools::BinFileSize(f), 8);
  EXPECT_EQ(CTools::BinSetPos(f, 3), 3);

  CBuffer in;
  in.writechars("x");
  EXPECT_EQ(CTools::BinRead(f, 100, &in), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in.data), in.size), "x56789");
  EXPECT_EQ(CTools::BinRead(f, -5, &in), 0);
  EXPECT_TRUE(CTools::BinClose(f));
}

TEST_F(ToolsFiles, OpenForReadingCreatesAndMissingFolderFails) {
  auto f = CTools::BinOpen(path_.c_str(), 0);
  ASSERT_NE(f, platform::net::kInvalidFile);
  EXPECT_EQ(CTools::BinFileSize(f), 0);
  CBuffer b;
  b.writechars("no");
  EXPECT_EQ(CTools::BinWrite(f, &b), 0);  // read access only
  EXPECT_TRUE(CTools::BinClose(f));
  EXPECT_EQ(access(path_.c_str(), F_OK), 0);
  EXPECT_EQ(CTools::BinOpen((dir_ + "/missing/x").c_str(), 1), platform::net::kInvalidFile);
}

}  // namespace
