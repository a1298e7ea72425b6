// Event numbers by name, taken from the runner's event names.
#include "tools/writer/Event_Numbers.h"

#include <cctype>
#include <map>

#include "script/Event_Name.h"

namespace gamewriter {

namespace {

// The form names are compared in: lower case, no angle brackets, spaces as
// underscores, and a key's "-key" dropped.
std::string NameKey(std::string_view text) {
  std::string key;
  for (const char c : text) {
    if (c == '<' || c == '>') continue;
    key.push_back(c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  constexpr std::string_view kKeySuffix = "-key";
  if (key.size() > kKeySuffix.size() && key.ends_with(kKeySuffix))
    key.resize(key.size() - kKeySuffix.size());
  return key;
}

struct NameTable {
  std::vector<std::string> names;  // listed, in number order
  std::map<std::string, int32_t, std::less<>> numbers;

  void Add(std::string_view name, int32_t number, bool listed = true) {
    std::string key = NameKey(name);
    if (!numbers.emplace(key, number).second) return;
    if (listed) names.push_back(std::move(key));
  }
  // The runner's name of each number in first .. last with the prefix and
  // suffix its event names put around it; numbers without a name are skipped.
  template <typename Name>
  void AddRunnerNames(int32_t first, int32_t last, std::string_view prefix, std::string_view suffix,
                      Name name) {
    for (int32_t n = first; n <= last; ++n) {
      const std::string text = name(n);
      if (text.find("<unknown>") != std::string::npos || !text.starts_with(prefix) ||
          !text.ends_with(suffix) || text.size() <= prefix.size() + suffix.size())
        continue;
      Add(std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - suffix.size()),
          n);
    }
  }
};

NameTable StepNames() {
  NameTable table;
  table.Add("normal", 0);
  table.AddRunnerNames(0, 2, "", " Step Event", [](int32_t n) { return EventName(3, n); });
  return table;
}

NameTable MouseNames() {
  NameTable table;
  table.AddRunnerNames(0, 63, "Mouse Event for ", "", [](int32_t n) { return EventName(6, n); });
  return table;
}

NameTable OtherNames() {
  NameTable table;
  table.AddRunnerNames(0, 25, "Other Event: ", "", [](int32_t n) { return EventName(7, n); });
  return table;
}

NameTable KeyNames() {
  NameTable table;
  table.AddRunnerNames(0, 255, "", "", [](int32_t k) { return EventKeyName(k); });
  // The names game folders took before they took the runner's.
  table.Add("nokey", 0, false);
  table.Add("anykey", 1, false);
  table.Add("control", 17, false);
  table.Add("pageup", 33, false);
  table.Add("pagedown", 34, false);
  return table;
}

const NameTable* TableOf(int32_t type) {
  static const NameTable step = StepNames(), mouse = MouseNames(), other = OtherNames(),
                         keys = KeyNames();
  switch (type) {
    case 3:
      return &step;
    case 5:
    case 9:
    case 10:
      return &keys;
    case 6:
      return &mouse;
    case 7:
      return &other;
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<int32_t> NamedEventNumber(int32_t type, std::string_view name) {
  const NameTable* table = TableOf(type);
  if (table == nullptr) return std::nullopt;
  const auto it = table->numbers.find(NameKey(name));
  if (it == table->numbers.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& EventNumberNames(int32_t type) {
  static const std::vector<std::string> none;
  const NameTable* table = TableOf(type);
  return table != nullptr ? table->names : none;
}

}  // namespace gamewriter
