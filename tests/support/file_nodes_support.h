// Test helpers for files that are not regular files: what a node is, and a
// device node a test may point links at without risking the system's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What a node is, so a test can tell that nothing replaced or followed it.
inline std::string DescribeNode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "char device " + std::to_string(st.st_rdev);
  if (S_ISREG(st.st_mode)) return "file of " + std::to_string(st.st_size);
  return "other";
}

// Every entry of a folder with what it is.
inline std::map<std::string, std::string> DescribeFolder(const std::string& dir) {
  std::map<std::string, std::string> nodes;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    nodes[entry.path().filename().string()] = DescribeNode(entry.path().string());
  return nodes;
}

// A null device for a test to aim at: a private node in dir where the process
// may make one, else the system's /dev/null when the process could not
// replace that one even if the code under test tried. Empty when neither is
// safe (the test then skips its device case).
inline std::string TestDeviceNode(const std::string& dir) {
  std::string node = dir + "/null";
  if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) return node;
  if (::geteuid() != 0 && ::access("/dev", W_OK) != 0) return "/dev/null";
  return "";
}

// One way to put something other than a regular file at a path: make()
// builds it (and what it names) in dir and says whether it could.
struct NonRegularNode {
  const char* name;
  std::function<bool(const std::string& path, const std::string& dir)> make;
  bool may_be_unavailable = false;  // a device node the process may not make safely
};

// FIFOs, links to them (relative, absolute, through a second link) and a link
// to a device.
inline std::vector<NonRegularNode> NonRegularNodes() {
  return {
      {"fifo", [](const std::string& path,
                  const std::string&) { return ::mkfifo(path.c_str(), 0600) == 0; }},
      {"link to a fifo",
       [](const std::string& path, const std::string& dir) {
         return ::mkfifo((dir + "/pipe").c_str(), 0600) == 0 &&
                ::symlink("pipe", path.c_str()) == 0;
       }},
      {"link to a link to a fifo",
       [](const std::string& path, const std::string& dir) {
         return ::mkfifo((dir + "/pipe").c_str(), 0600) == 0 &&
                ::symlink("pipe", (dir + "/middle").c_str()) == 0 &&
                ::symlink((dir + "/middle").c_str(), path.c_str()) == 0;
       }},
      {"link to a device",
       [](const std::string& path, const std::string& dir) {
         std::string device = TestDeviceNode(dir);
         return !device.empty() && ::symlink(device.c_str(), path.c_str()) == 0;
       },
       true},
  };
}

// Empties dir and makes the node at path in it. False when the node cannot be
// made: a failure of the test, unless the node may be unavailable here.
inline bool MakeNodeInEmptyFolder(const NonRegularNode& node, const std::string& path,
                                  const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (node.make(path, dir)) return true;
  if (!node.may_be_unavailable) ADD_FAILURE() << "cannot make " << node.name;
  return false;
}
