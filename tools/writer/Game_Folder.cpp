// Reading a game folder's game.json into the game writer's builders.
#include "tools/writer/Game_Folder.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/Platform_Path.h"

namespace gamewriter {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A mistake in the folder, with the place it was found.
struct FolderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FolderError("cannot read " + path.string());
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) throw FolderError(where + ": expected a string");
  return platform::Utf8ToWindows1252(value.get<std::string>());
}

int32_t Integer(const json& value, const std::string& where) {
  if (!value.is_number_integer()) throw FolderError(where + ": expected an integer");
  const auto v = value.get<int64_t>();
  if (v < INT32_MIN || v > INT32_MAX) throw FolderError(where + ": out of the int32 range");
  return static_cast<int32_t>(v);
}

bool Boolean(const json& value, const std::string& where) {
  if (!value.is_boolean()) throw FolderError(where + ": expected true or false");
  return value.get<bool>();
}

// Every key of an object must be one the reader knows, so a misspelt setting
// is an error rather than a silent default.
void CheckKeys(const json& object, const std::string& where,
               std::initializer_list<const char*> known) {
  if (!object.is_object()) throw FolderError(where + ": expected an object");
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) throw FolderError(where + ": unknown key \"" + key + "\"");
  }
}

using BoolField = bool Settings::*;
using IntField = int32_t Settings::*;
using PictureField = std::optional<std::string> Settings::*;

const std::map<std::string, std::variant<BoolField, IntField, PictureField>>& SettingFields() {
  static const std::map<std::string, std::variant<BoolField, IntField, PictureField>> fields = {
      {"StartFullscreen", &Settings::StartFullscreen},
      {"Interpolate", &Settings::Interpolate},
      {"NoBorder", &Settings::NoBorder},
      {"ShowCursor", &Settings::ShowCursor},
      {"ScalePercent", &Settings::ScalePercent},
      {"AllowResize", &Settings::AllowResize},
      {"StayOnTop", &Settings::StayOnTop},
      {"WindowColor", &Settings::WindowColor},
      {"SetResolution", &Settings::SetResolution},
      {"ColorDepthCode", &Settings::ColorDepthCode},
      {"ResolutionCode", &Settings::ResolutionCode},
      {"FrequencyCode", &Settings::FrequencyCode},
      {"NoButtons", &Settings::NoButtons},
      {"UseSync", &Settings::UseSync},
      {"LetF4", &Settings::LetF4},
      {"LetF1", &Settings::LetF1},
      {"LetEsc", &Settings::LetEsc},
      {"LetF5F6", &Settings::LetF5F6},
      {"Priority", &Settings::Priority},
      {"FreezeWhenInactive", &Settings::FreezeWhenInactive},
      {"ShowProgressBar", &Settings::ShowProgressBar},
      {"ProgressBarBackImage", &Settings::ProgressBarBackImage},
      {"ProgressBarImage", &Settings::ProgressBarImage},
      {"LoadingImage", &Settings::LoadingImage},
      {"LoadingTransparent", &Settings::LoadingTransparent},
      {"LoadingAlpha", &Settings::LoadingAlpha},
      {"ScaleProgressBar", &Settings::ScaleProgressBar},
      {"DisplayErrors", &Settings::DisplayErrors},
      {"WriteErrors", &Settings::WriteErrors},
      {"AbortOnError", &Settings::AbortOnError},
      {"TreatUninitializedAsZero", &Settings::TreatUninitializedAsZero},
  };
  return fields;
}

void ReadSettings(const json& object, const fs::path& folder, Settings& settings) {
  if (!object.is_object()) throw FolderError("settings: expected an object");
  for (const auto& [key, value] : object.items()) {
    const std::string where = "settings." + key;
    if (key == "constants") {
      if (!value.is_array()) throw FolderError(where + ": expected a list of [name, value]");
      for (const json& pair : value) {
        if (!pair.is_array() || pair.size() != 2) {
          throw FolderError(where + ": each constant is [name, value]");
        }
        settings.constants.emplace_back(Text(pair[0], where), Text(pair[1], where));
      }
      continue;
    }
    const auto field = SettingFields().find(key);
    if (field == SettingFields().end()) throw FolderError(where + ": unknown setting");
    if (const auto* b = std::get_if<BoolField>(&field->second)) {
      settings.*(*b) = Boolean(value, where);
    } else if (const auto* i = std::get_if<IntField>(&field->second)) {
      settings.*(*i) = Integer(value, where);
    } else {
      const auto picture = std::get<PictureField>(field->second);
      if (value.is_null()) {
        (settings.*picture).reset();
      } else {
        if (!value.is_string()) throw FolderError(where + ": expected a BMP file name");
        settings.*picture = ReadWholeFile(folder / value.get<std::string>());
      }
    }
  }
}

void ReadInformation(const json& object, const fs::path& folder, GameInformation& info) {
  CheckKeys(object, "information",
            {"background_color", "show_in_game_window", "caption", "left", "top", "width", "height",
             "border", "sizeable", "stay_on_top", "pause_game", "text", "text_file"});
  const auto get = [&](const char* key) -> const json* {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  };
  const std::string w = "information.";
  if (const json* v = get("background_color")) info.background_color = Integer(*v, w + "colour");
  if (const json* v = get("show_in_game_window")) info.show_in_game_window = Boolean(*v, w);
  if (const json* v = get("caption")) info.caption = Text(*v, w + "caption");
  if (const json* v = get("left")) info.left = Integer(*v, w + "left");
  if (const json* v = get("top")) info.top = Integer(*v, w + "top");
  if (const json* v = get("width")) info.width = Integer(*v, w + "width");
  if (const json* v = get("height")) info.height = Integer(*v, w + "height");
  if (const json* v = get("border")) info.border = Boolean(*v, w + "border");
  if (const json* v = get("sizeable")) info.sizeable = Boolean(*v, w + "sizeable");
  if (const json* v = get("stay_on_top")) info.stay_on_top = Boolean(*v, w + "stay_on_top");
  if (const json* v = get("pause_game")) info.pause_game = Boolean(*v, w + "pause_game");
  if (const json* v = get("text")) info.text = Text(*v, w + "text");
  // A rich-text file is taken byte for byte.
  if (const json* v = get("text_file")) {
    if (!v->is_string()) throw FolderError(w + "text_file: expected a file name");
    info.text = ReadWholeFile(folder / v->get<std::string>());
  }
}

GameFolder Read(const fs::path& folder) {
  json root;
  {
    const std::string text = ReadWholeFile(folder / "game.json");
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      throw FolderError(std::string("game.json: ") + e.what());
    }
  }
  CheckKeys(root, "game.json",
            {"game_id", "debug", "seed", "settings", "information", "library_init", "container",
             "included_files", "rooms", "room_order"});
  GameFolder out;
  GameBuilder& game = out.game;
  ContainerBuilder& container = out.container;
  if (root.contains("game_id")) game.game_id = Integer(root["game_id"], "game_id");
  if (root.contains("debug")) game.debug = Boolean(root["debug"], "debug");
  if (root.contains("seed")) game.seed = Integer(root["seed"], "seed");
  if (root.contains("settings")) ReadSettings(root["settings"], folder, game.settings);
  if (root.contains("information")) ReadInformation(root["information"], folder, game.information);
  if (root.contains("library_init")) {
    const json& list = root["library_init"];
    if (!list.is_array()) throw FolderError("library_init: expected a list of texts");
    for (const json& code : list) game.library_init.push_back(Text(code, "library_init"));
  }
  if (root.contains("container")) {
    const json& c = root["container"];
    CheckKeys(c, "container", {"delete_at_end", "overwrite", "target"});
    if (c.contains("delete_at_end"))
      container.delete_at_end = Boolean(c["delete_at_end"], "container");
    if (c.contains("overwrite")) container.overwrite = Boolean(c["overwrite"], "container");
    if (c.contains("target")) container.target = Integer(c["target"], "container.target");
  }
  if (root.contains("included_files")) {
    const json& list = root["included_files"];
    if (!list.is_array()) throw FolderError("included_files: expected a list");
    for (const json& entry : list) {
      CheckKeys(entry, "included_files", {"name", "source"});
      if (!entry.contains("name") || !entry.contains("source")) {
        throw FolderError("included_files: each entry needs a name and a source");
      }
      const std::string name = Text(entry["name"], "included_files.name");
      if (name == container.end_marker) {
        throw FolderError("included_files: \"READY\" ends the list and cannot name a file");
      }
      if (!entry["source"].is_string()) throw FolderError("included_files.source: expected a file");
      container.files.push_back({name, ReadWholeFile(folder / entry["source"].get<std::string>())});
    }
  }
  if (root.contains("rooms")) {
    const json& list = root["rooms"];
    if (!list.is_array()) throw FolderError("rooms: expected a list");
    for (const json& room : list) {
      if (!room.is_null()) throw FolderError("rooms: room definitions cannot be written yet");
      game.rooms.AddEmpty();
    }
  }
  if (root.contains("room_order")) {
    const json& list = root["room_order"];
    if (!list.is_array()) throw FolderError("room_order: expected a list of room indices");
    game.room_order.clear();
    for (const json& index : list) game.room_order.push_back(Integer(index, "room_order"));
  }
  if (game.room_order.empty()) throw FolderError("room_order: a game needs at least one room");
  for (int32_t index : game.room_order) {
    if (index < 0 || index >= static_cast<int32_t>(game.rooms.slots.size())) {
      throw FolderError("room_order: " + std::to_string(index) + " is not a room index");
    }
  }
  container.game_data = game.GameData();
  return out;
}

}  // namespace

std::optional<GameFolder> ReadGameFolder(const std::string& folder, std::string* error) {
  try {
    return Read(fs::path(folder));
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return std::nullopt;
  }
}

bool WriteGameFromFolder(const std::string& folder, const std::string& out, std::string* error) {
  const std::optional<GameFolder> game = ReadGameFolder(folder, error);
  if (!game) return false;
  if (!game->container.WriteFile(out)) {
    if (error != nullptr) *error = "cannot write " + out;
    return false;
  }
  return true;
}

}  // namespace gamewriter
