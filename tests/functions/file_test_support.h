// A scratch folder as the current directory, a scratch registry store, and
// calls of the file built-ins with the messages they report.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Option_Main.h"
#include "functions/Function_File.h"
#include "platform/Platform_Message.h"
#include "platform/Platform_Services.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "start/Run_State.h"

namespace file_test {

inline RValue R(double x) { return RValue::Real(x); }
inline RValue S(std::string_view text) { return RValue::String(RString(text)); }

inline RValue Call(FunctionRoutine routine, std::initializer_list<RValue> values) {
  std::array<RValue, kMaxCallArguments> args;
  int argc = 0;
  for (const RValue& v : values) args[static_cast<size_t>(argc++)] = v;
  RValue result;
  routine(nullptr, nullptr, argc, args.data(), result);
  return result;
}

inline ::testing::AssertionResult Same(const RValue& expected, const RValue& actual) {
  if (expected.kind == actual.kind &&
      (expected.IsString() ? expected.string == actual.string : expected.real == actual.real))
    return ::testing::AssertionSuccess();
  auto describe = [](const RValue& v) {
    return v.IsString() ? "\"" + v.string.str() + "\"" : "real " + std::to_string(v.real);
  };
  return ::testing::AssertionFailure()
         << "expected " << describe(expected) << ", got " << describe(actual);
}

// Reported errors arrive as message boxes (errors are displayed, Ignore is
// the default answer); this sink keeps them.
inline platform::ScriptedMessageSink& CapturedBoxes() {
  static platform::ScriptedMessageSink sink;
  return sink;
}

// The messages the built-ins reported since the last call, in order, without
// the action context the reporter puts before them.
inline std::vector<std::string> Reports() {
  std::vector<std::string> messages;
  for (const std::string& text : CapturedBoxes().Texts()) {
    size_t body = text.find("\r\n\r\n");
    messages.push_back(body == std::string::npos ? text : text.substr(body + 4));
  }
  CapturedBoxes().Clear();
  return messages;
}

inline void ClearReports() { CapturedBoxes().Clear(); }

// Shows reported errors to CapturedBoxes() while it lives.
class ReportCapture {
 public:
  ReportCapture()
      : sink_({.messages = &CapturedBoxes()}),
        display_(std::exchange(GameSettings.DisplayErrors, true)),
        write_(std::exchange(GameSettings.WriteErrors, false)),
        abort_(std::exchange(GameSettings.AbortOnError, false)) {
    ResetErrorReporting();
    ClearReports();
  }
  ~ReportCapture() {
    GameSettings.DisplayErrors = display_;
    GameSettings.WriteErrors = write_;
    GameSettings.AbortOnError = abort_;
    ResetErrorReporting();
  }

 private:
  platform::ScopedServices sink_;
  bool display_, write_, abort_;
};

// Each test runs in a fresh folder of its own, with a registry store of its
// own and secure mode off; both are removed afterwards.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartRunState();
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "h7-file-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    registry_ = folder_ + "/registry.store";
    ::setenv("KELVO_REGISTRY_FILE", registry_.c_str(), 1);
    SetSecureModeOption(false);
    ReadSecureMode();
    capture_ = std::make_unique<ReportCapture>();
  }

  void TearDown() override {
    capture_.reset();
    ResetRunState();
    SetSecureModeOption(false);
    ReadSecureMode();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
    ::unsetenv("KELVO_REGISTRY_FILE");
  }

  void SetSecure(bool on) {
    SetSecureModeOption(on);
    ReadSecureMode();
  }

  static void Put(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<ReportCapture> capture_;
  std::filesystem::path previous_;
  std::string folder_;
  std::string registry_;
};

}  // namespace file_test
