// Test helper for the multiplayer tests that play a game in the built runner:
// a game of one room whose one object runs given code, written and started
// in a scratch folder of its own, with what a test watches of the running
// process (its memory, a thread's processor time) and its end.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_paths_support.h"
#include "tests/support/session_peer_support.h"
#include "tools/writer/Game_Writer.h"
#include "tools/writer/Resource_Writer.h"

namespace dplay_runner {

namespace fs = std::filesystem;

// The code of the game's one object: its create and step events (its
// game-end event writes global.log to result.txt), and its room's speed.
struct RGameCode {
  std::string create;
  std::string step;
  int32_t room_speed = 100;
  uint8_t identifier_seed = 3;
  // More of the runner's environment, NAME=value.
  std::vector<std::string> environment = {};
};

class RunnerProcess {
 public:
  RunnerProcess()
      : scratch_(fs::temp_directory_path() /
                 ("kelvo_mplay_" + std::to_string(getpid()) + "_" + std::to_string(next_++))) {
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "tmp");
  }
  ~RunnerProcess() {
    Kill();
    std::error_code error;
    fs::remove_all(scratch_, error);
  }
  RunnerProcess(const RunnerProcess&) = delete;
  RunnerProcess& operator=(const RunnerProcess&) = delete;

  // Writes the game and starts the runner on it; `open_files` above 0 lowers
  // the runner's limit of open descriptors to it.
  bool Start(const RGameCode& code, rlim_t open_files = 0) {
    using Event = gamewriter::ObjectRecord::Event;
    gamewriter::GameBuilder game;
    game.identifier = session_test::Application(code.identifier_seed);
    gamewriter::ObjectRecord player;
    player.events = {
        Event::Code(0, 0, "global.log = \"\"; " + code.create),
        Event::Code(3, 0, code.step),
        Event::Code(7, 3,
                    "var f; f = file_text_open_write(\"result.txt\");"
                    " file_text_write_string(f, global.log); file_text_close(f);"),
    };
    gamewriter::RoomRecord room;
    room.speed = code.room_speed;
    gamewriter::RoomRecord::Instance instance;
    instance.object = game.objects.Add("obj_player", gamewriter::ObjectRecordBytes(player));
    instance.id = ++game.last_instance_id;
    room.instances = {instance};
    game.rooms.Add("room", gamewriter::RoomRecordBytes(room));
    gamewriter::ContainerBuilder file;
    file.game_data = game.GameData();
    const std::string path = (scratch_ / "game.exe").string();
    if (!file.WriteFile(path)) return false;

    std::string runner = std::string(kelvo_test::BinaryDir()) + "/bin/runner";
    std::vector<std::string> argv_s{runner, path};
    // A small quarantine keeps the sanitizer's own memory from hiding what
    // the runner holds.
    std::vector<std::string> env_s{"KELVO_HEADLESS=1",
                                   "SDL_VIDEODRIVER=offscreen",
                                   "SDL_AUDIODRIVER=dummy",
                                   "TMPDIR=" + (scratch_ / "tmp").string(),
                                   "PATH=/usr/bin:/bin",
                                   "KELVO_STEP_LIMIT=6000",
                                   "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=8"};
    env_s.insert(env_s.end(), code.environment.begin(), code.environment.end());
    std::vector<char*> argv, env;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env_s) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = (scratch_ / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, scratch_.c_str());
    const bool started =
        posix_spawn(&pid_, runner.c_str(), &actions, nullptr, argv.data(), env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (started && open_files > 0) {
      const rlimit limit{open_files, open_files};
      if (prlimit(pid_, RLIMIT_NOFILE, &limit, nullptr) != 0) return false;
    }
    return started;
  }

  // The exit status once the runner ended within `ms` (-1 when it had to be
  // killed or did not exit), and what its game wrote at its end.
  int Wait(std::string& result, int ms = 20000) {
    int status = 0;
    const bool ended = session_test::Eventually(
        [&] { return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
    if (!ended) Kill();
    pid_ = -1;
    result = Read("result.txt");
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Signal(int signal_number) { return pid_ > 0 && kill(pid_, signal_number) == 0; }
  bool Exists(const std::string& name) const { return fs::exists(scratch_ / name); }
  std::string Read(const std::string& name) const {
    std::ifstream in(scratch_ / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Errors() const { return Read("stderr.txt"); }

  // The runner's resident memory, in kilobytes (0 when it is gone).
  int64_t ResidentKilobytes() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return 0;
  }
  // Processor time in clock ticks that the runner's threads of that name
  // used so far; -1 when it has none.
  int64_t ThreadTicks(const std::string& name) const {
    const fs::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    int64_t ticks = -1;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
      std::ifstream comm(task.path() / "comm");
      std::string thread_name;
      std::getline(comm, thread_name);
      if (thread_name != name) continue;
      std::ifstream stat(task.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      // Fields after the name's closing parenthesis: state is the 3rd field,
      // user and system time the 14th and 15th.
      std::istringstream fields(text.substr(text.rfind(')') + 2));
      std::string field;
      int64_t user = 0, system = 0;
      for (int i = 3; fields >> field; ++i) {
        if (i == 14) user = std::stoll(field);
        if (i == 15) {
          system = std::stoll(field);
          break;
        }
      }
      ticks = std::max<int64_t>(ticks, 0) + user + system;
    }
    return ticks;
  }

 private:
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  static inline int next_ = 0;
  fs::path scratch_;
  pid_t pid_ = -1;
};

}  // namespace dplay_runner
