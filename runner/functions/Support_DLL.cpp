// External functions on the platform's shared libraries and libffi.
#include "functions/Support_DLL.h"

#include <ffi.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Platform_FileSystem.h"
#include "platform/Platform_Library.h"
#include "platform/Platform_Path.h"
#include "platform/Platform_Process.h"
#include "runtime/Runner_Form.h"

namespace support_dll {
namespace {

// One defined function with the call interface libffi prepared for it.
struct RExternalFunction {
  std::string library_name;  // as the script wrote it
  platform::LibraryHandle module = nullptr;
  std::string function_name;
  void* address = nullptr;
  int32_t call_type = kExternalCdecl;
  int32_t arg_count = 0;
  std::array<int32_t, kMaxExternalArguments> arg_types{};
  int32_t result_type = kExternalReal;
  int32_t strings = 0;  // how many arguments are strings
  // The call interface points at this array: the entry never moves.
  std::array<ffi_type*, kMaxExternalArguments> ffi_args{};
  ffi_cif cif{};
};

// The definitions from one library name (letters compared without regard to case).
struct LibraryName {
  // The module of the last definition, also when that one was freed since (then null).
  platform::LibraryHandle module = nullptr;
  // The definitions whose module is not freed yet.
  std::vector<size_t> loaded;
};

struct ExternalTable {
  std::vector<std::unique_ptr<RExternalFunction>> functions;
  // By the name with its ASCII letters in lower case: a definition and a free look at the
  // definitions of their own name alone.
  std::unordered_map<std::string, LibraryName> names;
  // One entry per opening of a library that is not closed yet.
  std::vector<platform::LibraryHandle> opened;
};

ExternalTable& Table() {
  static ExternalTable table;
  return table;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
    return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
  });
}

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return lower;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

// Libraries of the runner that stand in for the Windows libraries a game
// names: the Windows name and the file beside the runner.
struct NativeReplacement {
  const char* windows_name;
  const char* file;
};
constexpr NativeReplacement kNativeReplacements[] = {
    {"kelvo_core.dll", "kelvo_core.so"},
};

std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty() || folder.front() == '/') return folder;
  const std::string cwd = platform::CurrentDirectory();
  if (cwd.empty()) return {};
  return folder == "." ? cwd : cwd + "/" + folder;
}

// The folders a relative library name is looked for in, in order.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  if (!GameFilePath.empty())
    folders.push_back(AbsoluteFolder(platform::FolderOfNativePath(GameFilePath)));
  folders.push_back(platform::CurrentDirectory());
  std::erase(folders, std::string());
  return folders;
}

// Forms of the name to try: as written (with ".dll" added when it has no
// extension, as the Windows loader does), then as a ".so".
std::vector<std::string> NameVariants(std::string_view library) {
  std::string name(library);
  const std::string leaf = platform::LeafOfNativePath(platform::NativeSeparators(name));
  if (leaf.find('.') == std::string::npos) name += ".dll";
  std::vector<std::string> variants{name};
  if (EndsWithIgnoringCase(name, ".dll"))
    variants.push_back(name.substr(0, name.size() - 4) + ".so");
  return variants;
}

// Unloads a library opened once more than the entries still need.
void CloseOpening(platform::LibraryHandle module) {
  ExternalTable& t = Table();
  auto it = std::find(t.opened.begin(), t.opened.end(), module);
  if (it == t.opened.end()) return;
  t.opened.erase(it);
  platform::CloseLibrary(module);
}

// Takes a real or a string result: a string is copied at once, since the
// library keeps its buffer; a null one is "".
void TakeResult(const RExternalFunction& f, double real, const char* text, RValue& result) {
  if (f.result_type == kExternalReal) {
    result.SetReal(real);
  } else {
    result.SetString(text != nullptr ? RString(text) : RString());
  }
}

// The call through libffi's interface for the definition.
void CallPrepared(RExternalFunction& f, void** values, RValue& result) {
  if (f.result_type == kExternalReal) {
    double r = 0.0;
    ffi_call(&f.cif, FFI_FN(f.address), &r, values);
    TakeResult(f, r, nullptr, result);
    return;
  }
  // A pointer comes back in a full return register.
  ffi_arg r = 0;
  ffi_call(&f.cif, FFI_FN(f.address), &r, values);
  TakeResult(f, 0, reinterpret_cast<const char*>(static_cast<uintptr_t>(r)), result);
}

bool g_use_libffi = false;

#if defined(__x86_64__) && !defined(_WIN32)
// On x86-64 (System V) reals and pointers travel in register sets of their
// own, each in the order of its own kind (the first eight reals in xmm0 to
// xmm7, the first six pointers in rdi to r9), further reals on the stack,
// which the caller clears; a function reads only the registers and slots of
// its own parameters. So one prototype per result type reaches every shape
// a definition can have, without libffi's work of sorting the arguments on
// every call: four pointers and four reals for the shapes with strings,
// twelve reals for the others.
constexpr bool kDirectCalls = true;
using ShapedReal = double (*)(const char*, const char*, const char*, const char*, double, double,
                              double, double);
using ShapedText = const char* (*)(const char*, const char*, const char*, const char*, double,
                                   double, double, double);
using RealsReal = double (*)(double, double, double, double, double, double, double, double, double,
                             double, double, double);
using RealsText = const char* (*)(double, double, double, double, double, double, double, double,
                                  double, double, double, double);

void CallReals(RExternalFunction& f, const std::array<double, kMaxExternalArguments>& d,
               RValue& result) {
  if (f.result_type == kExternalReal) {
    const auto fn = reinterpret_cast<RealsReal>(f.address);
    TakeResult(f, fn(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]),
               nullptr, result);
  } else {
    const auto fn = reinterpret_cast<RealsText>(f.address);
    TakeResult(f, 0, fn(d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]),
               result);
  }
}

void CallShaped(RExternalFunction& f, const std::array<const char*, 4>& p,
                const std::array<double, 4>& d, RValue& result) {
  if (f.result_type == kExternalReal) {
    const auto fn = reinterpret_cast<ShapedReal>(f.address);
    TakeResult(f, fn(p[0], p[1], p[2], p[3], d[0], d[1], d[2], d[3]), nullptr, result);
  } else {
    const auto fn = reinterpret_cast<ShapedText>(f.address);
    TakeResult(f, 0, fn(p[0], p[1], p[2], p[3], d[0], d[1], d[2], d[3]), result);
  }
}
#else
constexpr bool kDirectCalls = false;
#endif

// Every argument a real: a string value goes as 0.
void CallWithReals(RExternalFunction& f, const RValue* args, RValue& result) {
  std::array<double, kMaxExternalArguments> reals{};
  for (int32_t i = 0; i < f.arg_count; ++i)
    reals[size_t(i)] = args[i].IsReal() ? args[i].real : 0.0;
#if defined(__x86_64__) && !defined(_WIN32)
  if (!g_use_libffi) return CallReals(f, reals, result);
#endif
  std::array<void*, kMaxExternalArguments> values;
  for (size_t k = 0; k < size_t(f.arg_count); ++k) values[k] = &reals[k];
  CallPrepared(f, values.data(), result);
}

// Up to four arguments, some strings: each string goes as a private copy,
// since the library may write into what it is given; a real goes as "".
void CallWithStrings(RExternalFunction& f, const RValue* args, RValue& result) {
  std::array<double, kMaxExternalStringArguments> reals{};
  std::array<const char*, kMaxExternalStringArguments> strings{};
  std::array<std::string, kMaxExternalStringArguments> copies;
  std::array<void*, kMaxExternalStringArguments> values;
  // In the order of each kind for the direct call.
  std::array<double, kMaxExternalStringArguments> real_order{};
  std::array<const char*, kMaxExternalStringArguments> string_order{};
  size_t next_real = 0;
  size_t next_string = 0;
  for (int32_t i = 0; i < f.arg_count && i < kMaxExternalStringArguments; ++i) {
    const size_t k = size_t(i);
    const RValue& v = args[k];
    if (f.arg_types[k] == kExternalReal) {
      reals[k] = v.IsReal() ? v.real : 0.0;
      values[k] = &reals[k];
      real_order[next_real++] = reals[k];
    } else {
      if (v.IsString()) copies[k].assign(v.string.data(), v.string.size());
      strings[k] = copies[k].c_str();
      values[k] = &strings[k];
      string_order[next_string++] = strings[k];
    }
  }
#if defined(__x86_64__) && !defined(_WIN32)
  if (!g_use_libffi) return CallShaped(f, string_order, real_order, result);
#endif
  CallPrepared(f, values.data(), result);
}

}  // namespace
}  // namespace support_dll

std::string FindExternalLibrary(std::string_view library) {
  if (library.empty()) return {};
  const std::vector<std::string> variants = support_dll::NameVariants(library);
  const bool absolute = platform::NativeSeparators(library).starts_with('/');
  const std::vector<std::string> folders =
      absolute ? std::vector<std::string>{std::string()} : support_dll::SearchFolders();
  for (const std::string& folder : folders) {
    for (const std::string& variant : variants) {
      const std::string path = platform::ResolvePathIn(folder, variant);
      if (!path.empty() && path.front() == '/' && platform::FileExists(path) &&
          platform::IsLoadableLibrary(path))
        return path;
    }
  }
  const std::string leaf = platform::LeafOfNativePath(platform::NativeSeparators(variants[0]));
  for (const support_dll::NativeReplacement& r : support_dll::kNativeReplacements) {
    if (!support_dll::EqualsIgnoringAsciiCase(leaf, r.windows_name)) continue;
    const std::string path =
        platform::FolderOfNativePath(platform::OwnExecutablePath()) + "/" + r.file;
    if (platform::FileExists(path) && platform::IsLoadableLibrary(path)) return path;
  }
  return {};
}

int32_t ExternalDefine(std::string_view library, std::string_view function, int32_t call_type,
                       int32_t arg_count, const int32_t* arg_types, int32_t result_type) {
  if (arg_count < 0 || arg_count > kMaxExternalArguments) return -1;
  if (arg_count > 0 && arg_types == nullptr) return -1;
  if (arg_count > kMaxExternalStringArguments &&
      std::any_of(arg_types, arg_types + arg_count, [](int32_t t) { return t != kExternalReal; }))
    return -1;

  support_dll::ExternalTable& t = support_dll::Table();
  // The last definition from a library of that name gives its module, also
  // when that one was freed since.
  const std::string key = support_dll::AsciiLowerCase(library);
  const auto named = t.names.find(key);
  platform::LibraryHandle module = named != t.names.end() ? named->second.module : nullptr;
  bool loaded_here = false;
  if (module == nullptr) {
    const std::string path = FindExternalLibrary(library);
    if (path.empty()) return -1;
    module = platform::OpenLibrary(path);
    if (module == nullptr) return -1;
    t.opened.push_back(module);
    loaded_here = true;
  }

  auto entry = std::make_unique<support_dll::RExternalFunction>();
  entry->library_name = std::string(library);
  entry->module = module;
  entry->function_name = std::string(function);
  entry->address = platform::LibrarySymbol(module, entry->function_name);
  entry->call_type = call_type;
  entry->arg_count = arg_count;
  for (int32_t i = 0; i < arg_count; ++i) {
    entry->arg_types[size_t(i)] = arg_types[i] == kExternalString ? kExternalString : kExternalReal;
    entry->strings += entry->arg_types[size_t(i)] == kExternalString ? 1 : 0;
    entry->ffi_args[size_t(i)] =
        entry->arg_types[size_t(i)] == kExternalString ? &ffi_type_pointer : &ffi_type_double;
  }
  entry->result_type = result_type == kExternalReal ? kExternalReal : kExternalString;
  ffi_type* returns = entry->result_type == kExternalReal ? &ffi_type_double : &ffi_type_pointer;
  const bool prepared =
      entry->address != nullptr && ffi_prep_cif(&entry->cif, FFI_DEFAULT_ABI, unsigned(arg_count),
                                                returns, entry->ffi_args.data()) == FFI_OK;
  if (!prepared) {
    // A library loaded only for this definition goes again.
    if (loaded_here) support_dll::CloseOpening(module);
    return -1;
  }
  t.functions.push_back(std::move(entry));
  support_dll::LibraryName& name = t.names[key];
  name.module = module;
  name.loaded.push_back(t.functions.size() - 1);
  return static_cast<int32_t>(t.functions.size() - 1);
}

void ExternalCall(int32_t id, int32_t arg_count, const RValue* args, RValue& result) {
  result = RValue();
  support_dll::ExternalTable& t = support_dll::Table();
  if (id < 0 || static_cast<size_t>(id) >= t.functions.size()) return;
  support_dll::RExternalFunction& f = *t.functions[size_t(id)];
  if (arg_count != f.arg_count || f.module == nullptr) return;
  if (f.strings == 0) {
    support_dll::CallWithReals(f, args, result);
  } else {
    support_dll::CallWithStrings(f, args, result);
  }
}

void ExternalFree(std::string_view library) {
  support_dll::ExternalTable& t = support_dll::Table();
  const auto named = t.names.find(support_dll::AsciiLowerCase(library));
  if (named == t.names.end()) return;
  support_dll::LibraryName& name = named->second;
  // The definitions in order of their ids: the first one's module is closed once.
  bool closed = false;
  for (size_t id : name.loaded) {
    support_dll::RExternalFunction& entry = *t.functions[id];
    if (entry.module == nullptr) continue;
    if (!closed) {
      support_dll::CloseOpening(entry.module);
      closed = true;
    }
    entry.module = nullptr;
  }
  name.loaded.clear();
  name.module = nullptr;
}

void UseLibffiCalls(bool on) { support_dll::g_use_libffi = on || !support_dll::kDirectCalls; }

int32_t ExternalFunctionCount() {
  return static_cast<int32_t>(support_dll::Table().functions.size());
}

void ResetExternalFunctions() {
  UseLibffiCalls(false);
  support_dll::ExternalTable& t = support_dll::Table();
  t.functions.clear();
  t.names.clear();
  for (platform::LibraryHandle module : t.opened) platform::CloseLibrary(module);
  t.opened.clear();
}
