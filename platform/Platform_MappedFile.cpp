// Read-only file mappings and the SIGBUS handler that keeps a mapping of a
// file that shrank readable.
#include "platform/Platform_MappedFile.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/Platform_RegularFile.h"

namespace platform {
namespace {

// The live mappings, which the handler reads: a slot is claimed by storing
// its range, and freed by clearing it after the mapping is gone.
struct Slot {
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> claimed{false}, damaged{false};
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];
uintptr_t g_page_size = 4096;
struct sigaction g_previous {};

void OnBusError(int signal, siginfo_t* info, void* context) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& slot : g_slots) {
    if (at < slot.begin.load() || at >= slot.end.load()) continue;
    // A private page of zeros in place of the lost one; the faulting read is
    // then made again and succeeds.
    void* page = reinterpret_cast<void*>(at & ~(g_page_size - 1));
    if (::mmap(page, g_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
      break;
    slot.damaged.store(true);
    return;
  }
  // Not a page of ours: what would have happened without this handler.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
  } else {
    // Raised again, it ends the process once the handler returns (a fault
    // would come again by itself; a signal sent by another would not).
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
  }
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_page_size = static_cast<uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
  });
}

int ClaimSlot() {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (g_slots[i].claimed.compare_exchange_strong(expected, true)) return i;
  }
  return -1;
}

}  // namespace

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const std::string& path) {
  Close();
  struct stat st {};
  const int fd = OpenRegularForReading(path, st);
  if (fd < 0) return false;
  if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > SIZE_MAX / 2) {
    ::close(fd);
    return false;
  }
  InstallHandler();
  const int slot = ClaimSlot();
  if (slot < 0) {
    ::close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const size_t length = (size + g_page_size - 1) & ~(g_page_size - 1);
  // The pages are put in place at once: one call, not a fault for each page.
  void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) {
    g_slots[slot].claimed.store(false);
    return false;
  }
  Slot& s = g_slots[slot];
  s.damaged.store(false);
  // Begin before end, and end cleared first on closing: a half-stored range
  // is empty, never one that holds another's faults.
  s.begin.store(reinterpret_cast<uintptr_t>(data));
  s.end.store(reinterpret_cast<uintptr_t>(data) + length);
  data_ = static_cast<const uint8_t*>(data);
  size_ = size;
  length_ = length;
  slot_ = slot;
  return true;
}

void MappedFile::Close() {
  if (data_ == nullptr) return;
  Slot& s = g_slots[slot_];
  s.end.store(0);
  s.begin.store(0);
  ::munmap(const_cast<uint8_t*>(data_), length_);
  s.claimed.store(false);
  data_ = nullptr;
  size_ = length_ = 0;
  slot_ = -1;
}

bool MappedFile::Damaged() const { return slot_ >= 0 && g_slots[slot_].damaged.load(); }

}  // namespace platform
