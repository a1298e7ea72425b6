// Shared libraries: the ELF check, opening only by absolute path, symbols.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Platform_Library.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A library every Debian system has.
constexpr const char* kSystemLibrary = "/lib/x86_64-linux-gnu/libc.so.6";

TEST(SharedLibraries, OnlyElfLibrariesForThisMachineCount) {
  const fs::path folder = fs::temp_directory_path() / ("kelvo_library_" + std::to_string(getpid()));
  fs::create_directories(folder);
  auto put = [&](const char* name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return (folder / name).string();
  };
  // The first bytes of a 64-bit library, then of a 32-bit one.
  std::string elf64(64, '\0');
  elf64.replace(0, 6,
                "\x7f"
                "ELF\x02\x01");
  elf64[16] = 3;   // a shared object
  elf64[18] = 62;  // x86-64
  std::string elf32 = elf64;
  elf32[4] = 1;
  std::string other_machine = elf64;
  other_machine[18] = 40;  // ARM
  std::string executable = elf64;
  executable[16] = 2;
  EXPECT_TRUE(IsLoadableLibrary(kSystemLibrary));
  EXPECT_TRUE(IsLoadableLibrary(put("header.so", elf64)));
  EXPECT_FALSE(IsLoadableLibrary(put("elf32.so", elf32)));
  EXPECT_FALSE(IsLoadableLibrary(put("arm.so", other_machine)));
  EXPECT_FALSE(IsLoadableLibrary(put("program.so", executable)));
  EXPECT_FALSE(IsLoadableLibrary(put("windows.dll", "MZ\x90" + std::string(100, '\0'))));
  EXPECT_FALSE(IsLoadableLibrary(put("short.so",
                                     "\x7f"
                                     "ELF")));
  EXPECT_FALSE(IsLoadableLibrary((folder / "missing.so").string()));
  EXPECT_FALSE(IsLoadableLibrary(folder.string()));
  fs::remove_all(folder);
}

TEST(SharedLibraries, OpenByAbsolutePathOnlyAndFindSymbols) {
  EXPECT_EQ(OpenLibrary("libc.so.6"), nullptr);  // the system's search path is never used
  EXPECT_EQ(OpenLibrary(""), nullptr);
  LibraryHandle library = OpenLibrary(kSystemLibrary);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(LibrarySymbol(library, "strlen"), nullptr);
  EXPECT_EQ(LibrarySymbol(library, "no_such_symbol_anywhere"), nullptr);
  EXPECT_EQ(LibrarySymbol(library, ""), nullptr);
  EXPECT_EQ(LibrarySymbol(nullptr, "strlen"), nullptr);
  CloseLibrary(library);
  CloseLibrary(nullptr);
}

}  // namespace
}  // namespace platform
