// Adapter queries on getifaddrs.
#include "platform/net/Platform_NetSystem.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform::net {

// Each query takes a fresh list from getifaddrs, walks it and frees it before returning. The list
// has one entry per address, so an interface can appear several times, once as AF_PACKET with its
// hardware address and again for its IP addresses. Without a list the answers are nullopt, false
// and an empty vector.
std::optional<std::array<unsigned char, 6>> FirstAdapterAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::array<unsigned char, 6>> found;
  for (ifaddrs* p = list; p && !found; p = p->ifa_next) {
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_PACKET) continue;
    if (p->ifa_flags & IFF_LOOPBACK) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
    // sll_halen counts the valid bytes of sll_addr; a shorter address would leave part of the six
    // meaningless.
    if (ll->sll_halen < 6) continue;
    std::array<unsigned char, 6> mac{};
    std::memcpy(mac.data(), ll->sll_addr, 6);
    found = mac;
  }
  ::freeifaddrs(list);
  return found;
}

bool HasNetworkConnection() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* p = list; p && !up; p = p->ifa_next) {
    if (!p->ifa_addr) continue;
    const int family = p->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const unsigned flags = p->ifa_flags;
    // One entry must meet all three conditions; IFF_UP alone means enabled, while IFF_RUNNING also
    // asks for a working link.
    up = !(flags & IFF_LOOPBACK) && (flags & IFF_UP) && (flags & IFF_RUNNING);
  }
  ::freeifaddrs(list);
  return up;
}

std::vector<uint32_t> InterfaceIpv4Addresses() {
  std::vector<uint32_t> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (ifaddrs* p = list; p; p = p->ifa_next) {
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET || !(p->ifa_flags & IFF_UP)) continue;
    found.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace platform::net
