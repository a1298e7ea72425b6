// The game executable's container: options, the extension library, the
// included files and the game data block.
#include "runtime/Game_Executable.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "base/Support_File.h"
#include "base/Support_Stream.h"
#include "platform/Platform_File.h"
#include "platform/Platform_FileSystem.h"
#include "platform/Platform_MappedFile.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Path.h"
#include "runtime/Game_Data.h"

bool DeleteAtEnd = false;
std::vector<std::string> IncludedFiles;
std::vector<std::string> IncludedFolders;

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

// Writes contents as the file at path. A file there that already holds them
// (one a run before wrote) is left as it is: replacing it would give the same
// bytes, at the cost of writing them and of freeing the old file's blocks.
void WriteFile(const CStream& contents, const std::string& path) {
  if (platform::FileHolds(path, contents.View())) return;
  if (!contents.SaveToFile(path)) throw std::runtime_error("cannot write " + path);
}

// Makes the folders of an included file's name that are missing inside the
// target folder, outermost first, and notes them. Something other than a
// folder in the way fails the write that follows.
void MakeFoldersOf(const std::string& folder, std::string_view name, bool temporary) {
  for (size_t at = name.find_first_of("\\/"); at != std::string_view::npos;
       at = name.find_first_of("\\/", at + 1)) {
    const std::string path = platform::JoinPath(folder, name.substr(0, at));
    if (platform::EntryExists(path)) continue;
    if (!platform::CreateDirectories(path)) throw std::runtime_error("cannot make " + path);
    IncludedFolders.push_back(path);
    if (temporary) NoteTempSubfolder(path);
  }
}

std::string CurrentDirectory() {
  const std::string current = platform::CurrentDirectory();
  return current.empty() ? std::string(".") : current;
}

std::string TempFolder() {
  std::string folder = TempDirectory();
  return folder.empty() ? std::string(".") : folder;
}

// Fails the load when pages of the mapped game file were lost while it was
// read (it shrank): what was read there is not the file.
void RequireWhole(const platform::MappedFile& mapped) {
  if (mapped.Damaged()) throw StreamReadError("the game file shrank while it was read");
}

bool ReadContainer(const std::string& path) {
  // A regular file is read where it is mapped, with no copy of its own; one
  // that cannot be mapped is read the ordinary way.
  platform::MappedFile mapped;
  CStream stream;
  if (mapped.Open(path)) {
    stream.ViewReadOnly(mapped.Data(), mapped.Size());
  } else if (!stream.LoadFromFile(path)) {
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
    RequireWhole(mapped);
    // A name from the file may only name a file inside the temporary folder.
    if (IsIncludedFileName(library_name))
      WriteFile(*library, platform::JoinPath(TempFolder(), library_name));
  }
  if (!LoadD3DX()) {
    ShowError(kD3DXMessage);
    return false;
  }

  IncludedFiles.clear();
  IncludedFolders.clear();
  std::string name;
  // Each file is written from where it was inflated, one memory for all.
  CStream contents;
  for (;;) {
    stream.ReadString(name);
    if (name == kEndOfFiles) break;
    stream.ReadCompressedInto(contents);
    RequireWhole(mapped);
    if (!IsIncludedFileName(name)) continue;
    const std::string file = platform::JoinPath(folder, name);
    if (!overwrite && platform::FileExists(file)) continue;
    MakeFoldersOf(folder, name, target != 0);
    WriteFile(contents, file);
    IncludedFiles.push_back(file);
  }

  {
    // Read once and freed after the load: inflated where it lands, as it is.
    CStream game_data;
    stream.ReadCompressedInto(game_data);
    RequireWhole(mapped);
    stream.Swap(game_data);
  }
  mapped.Close();
  stream.SetPosition(0);
  return LoadGameData(stream);
}

}  // namespace
}  // namespace game_executable

void ResetGameExecutable() {
  DeleteAtEnd = false;
  IncludedFiles.clear();
  IncludedFolders.clear();
}

void DeleteIncludedFiles() {
  for (const std::string& path : IncludedFiles) platform::DeleteFileAt(path);
  for (auto it = IncludedFolders.rbegin(); it != IncludedFolders.rend(); ++it)
    platform::RemoveEmptyFolder(*it);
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
