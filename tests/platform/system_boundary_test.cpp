// Game code reaches the machine only through platform/: no source under
// runner/ or tools/writer includes a system header or calls the system, SDL
// or OpenGL itself. (kelvo_core is a library of its own with its own layer.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/build_paths_support.h"
#include "tests/support/source_files_support.h"

namespace {

namespace fs = std::filesystem;

// Headers that only platform/ may include: the system's, SDL's, OpenGL's,
// and the standard library's own doors to the file system and threads.
constexpr std::string_view kForbiddenHeaders[] = {
    "unistd.h",  "fcntl.h", "dirent.h", "sys/",       "langinfo.h", "locale.h",
    "clocale",   "dlfcn.h", "spawn.h",  "signal.h",   "csignal",    "poll.h",
    "pthread.h", "SDL",     "GL/",      "filesystem", "fstream",    "thread",
};

// Names whose use means a direct call (or the namespace of such calls).
constexpr std::string_view kForbiddenNames[] = {
    "getenv", "setenv", "environ", "fopen", "setlocale", "filesystem",
};

bool IsForbiddenName(std::string_view name) {
  if (std::find(std::begin(kForbiddenNames), std::end(kForbiddenNames), name) !=
      std::end(kForbiddenNames))
    return true;
  if (name.substr(0, 4) == "SDL_") return true;
  // OpenGL's entry points: glClear, glDrawArrays, ...
  return name.size() > 2 && name[0] == 'g' && name[1] == 'l' &&
         std::isupper(static_cast<unsigned char>(name[2]));
}

// The text with comments and string and character literals blanked out
// (line breaks kept, so line numbers stay right).
std::string CodeOnly(std::string_view text) {
  std::string out(text);
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case kCode:
        if (c == '/' && next == '/')
          state = kLine;
        else if (c == '/' && next == '*')
          state = kBlock;
        else if (c == '"')
          state = kString;
        else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))
          state = kChar;  // not a digit separator (1'000)
        if (state != kCode) out[i] = ' ';
        continue;
      case kLine:
        if (c == '\n') state = kCode;
        break;
      case kBlock:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          state = kCode;
          continue;
        }
        break;
      case kString:
      case kChar:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < text.size() && text[i + 1] != '\n') out[++i] = ' ';
          continue;
        }
        if (c == (state == kString ? '"' : '\'')) state = kCode;
        break;
    }
    if (c != '\n') out[i] = ' ';
  }
  return out;
}

// "line: what" for every forbidden include and name in one source text.
std::vector<std::string> Violations(std::string_view text) {
  std::vector<std::string> found;
  std::istringstream raw{std::string(text)};
  std::istringstream code{CodeOnly(text)};
  std::string raw_line, code_line;
  for (int number = 1; std::getline(raw, raw_line) && std::getline(code, code_line); ++number) {
    const std::string where = std::to_string(number) + ": ";
    size_t hash = raw_line.find_first_not_of(" \t");
    if (hash != std::string::npos && raw_line.compare(hash, 1, "#") == 0) {
      size_t open = raw_line.find('<');
      size_t include = raw_line.find("include");
      if (include != std::string::npos && open != std::string::npos) {
        std::string_view header = std::string_view(raw_line).substr(open + 1);
        header = header.substr(0, header.find('>'));
        for (std::string_view forbidden : kForbiddenHeaders)
          if (header.substr(0, forbidden.size()) == forbidden)
            found.push_back(where + "#include <" + std::string(header) + ">");
      }
      continue;
    }
    for (size_t i = 0; i < code_line.size();) {
      unsigned char c = static_cast<unsigned char>(code_line[i]);
      if (!std::isalpha(c) && c != '_') {
        ++i;
        continue;
      }
      size_t start = i;
      while (i < code_line.size() &&
             (std::isalnum(static_cast<unsigned char>(code_line[i])) || code_line[i] == '_'))
        ++i;
      std::string_view name = std::string_view(code_line).substr(start, i - start);
      if (IsForbiddenName(name)) found.push_back(where + std::string(name));
    }
  }
  return found;
}

TEST(SystemBoundary, TheScanFindsWhatItLooksForAndNothingElse) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"#include <sys/stat.h>\n#include <string>\n", {"1: #include <sys/stat.h>"}},
      {"#include <fstream>\n", {"1: #include <fstream>"}},
      {"#include <SDL2/SDL.h>\n", {"1: #include <SDL2/SDL.h>"}},
      {"#include \"platform/Platform_File.h\"\n", {}},
      {"int x;\nconst char* v = std::getenv(\"HOME\");\n", {"2: getenv"}},
      {"std::filesystem::path p;\n", {"1: filesystem"}},
      {"FILE* f = fopen(name, \"rb\");\n", {"1: fopen"}},
      {"SDL_Delay(1); glClear(0);\n", {"1: SDL_Delay", "1: glClear"}},
      // Comments, strings and names that only contain a forbidden one pass.
      {"// getenv is not called here\n/* fopen\n SDL_Init */ int glyph;\n", {}},
      {"const char* s = \"getenv \\\" fopen\"; char q = '\"'; int my_getenv_count;\n", {}},
      {"int n = 1'000; auto t = \"SDL_x\";\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Violations(c.text), c.expected) << c.text;
}

TEST(SystemBoundary, GameCodeCallsTheMachineOnlyThroughPlatform) {
  const fs::path root = kelvo_test::SourceDir();
  std::vector<std::string> found;
  const std::vector<RSourceFile> files = ReadSourceFiles(root, {"runner", "tools/writer"});
  for (const RSourceFile& file : files)
    for (const std::string& violation : Violations(file.text))
      found.push_back(file.path + ":" + violation);
  EXPECT_GT(files.size(), 100u) << "the scan did not reach the sources under " << root;
  EXPECT_EQ(found, std::vector<std::string>{})
      << "game code must ask platform/ for what it needs of the machine";
}

}  // namespace
