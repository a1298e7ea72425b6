// The game executable's container: options, the extension library, the
// included files and the game data block.
#include "runtime/Game_Executable.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"
#include "runtime/Game_Data.h"
#include "runtime/Support_File.h"
#include "runtime/Support_Stream.h"

bool DeleteAtEnd = false;
std::vector<std::string> IncludedFiles;

namespace game_executable {
namespace {

constexpr std::string_view kCannotReadMessage = "Error: Cannot read the file.";
constexpr std::string_view kNotValidMessage = "Error: Not a valid Lorvane 6 file.";
constexpr std::string_view kWrongVersionMessage = "Error: Wrong version number.";
constexpr std::string_view kD3DXMessage = "Failed to initialize D3DX.";
constexpr std::string_view kCorruptedMessage =
    "Failed to load the game data. File seems corrupted.";
constexpr std::string_view kEndOfFiles = "READY";

void ShowError(std::string_view text) { platform::ShowMessage(text, platform::MessageKind::Error); }

// A name from the file may only name a file inside its folder.
bool IsSafeName(const std::string& name) {
  return name.find('\0') == std::string::npos && platform::IsContainedRelativePath(name);
}

void WriteFile(const CStream& contents, const std::string& path) {
  if (!contents.SaveToFile(path)) throw std::runtime_error("cannot write " + path);
}

std::string CurrentDirectory() {
  const std::string current = platform::CurrentDirectory();
  return current.empty() ? std::string(".") : current;
}

std::string TempFolder() {
  std::string folder = TempDirectory();
  return folder.empty() ? std::string(".") : folder;
}

bool ReadContainer(const std::string& path) {
  CStream stream;
  if (!stream.LoadFromFile(path)) {
    ShowError(kCannotReadMessage);
    return false;
  }
  if (stream.Size() < kContainerOffset) {
    ShowError(kNotValidMessage);
    return false;
  }
  stream.SetPosition(kContainerOffset);
  if (stream.ReadInteger() != kContainerMagic) {
    ShowError(kNotValidMessage);
    return false;
  }
  if (stream.ReadInteger() != kContainerVersion) {
    ShowError(kWrongVersionMessage);
    return false;
  }
  DeleteAtEnd = stream.ReadBoolean();
  const bool overwrite = stream.ReadBoolean();
  const int32_t target = stream.ReadInteger();
  const std::string folder = target != 0 ? TempFolder() : CurrentDirectory();

  // The extension library always goes to the temporary folder, replacing
  // what is there; the runner's own maths stands in for it.
  const std::string library_name = stream.ReadString();
  {
    const std::unique_ptr<CStream> library = stream.ReadCompressedStream();
    if (IsSafeName(library_name))
      WriteFile(*library, platform::JoinPath(TempFolder(), library_name));
  }
  if (!LoadD3DX()) {
    ShowError(kD3DXMessage);
    return false;
  }

  IncludedFiles.clear();
  std::string name;
  // Each file is written from where it was inflated, one memory for all.
  CStream contents;
  for (;;) {
    stream.ReadString(name);
    if (name == kEndOfFiles) break;
    stream.ReadCompressedInto(contents);
    if (!IsSafeName(name)) continue;
    const std::string file = platform::JoinPath(folder, name);
    if (!overwrite && platform::FileExists(file)) continue;
    WriteFile(contents, file);
    IncludedFiles.push_back(file);
  }

  {
    // Read once and freed after the load: inflated where it lands, as it is.
    CStream game_data;
    stream.ReadCompressedInto(game_data);
    stream.Swap(game_data);
  }
  stream.SetPosition(0);
  return LoadGameData(stream);
}

}  // namespace
}  // namespace game_executable

void ResetGameExecutable() {
  DeleteAtEnd = false;
  IncludedFiles.clear();
}

bool LoadD3DX() { return true; }

bool LoadGameExecutable(const std::string& path) {
  try {
    return game_executable::ReadContainer(path);
  } catch (const std::exception&) {
    // A read past the end, a damaged block, a file that cannot be written or
    // memory that runs out: the file is reported as corrupted.
    game_executable::ShowError(game_executable::kCorruptedMessage);
    return false;
  }
}
