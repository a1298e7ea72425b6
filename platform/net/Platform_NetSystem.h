// What the machine says about its network adapters, read passively from the
// interface list: no packet ever leaves the machine to find out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::net {

// The hardware address of the first non-loopback adapter that has one.
std::optional<std::array<unsigned char, 6>> FirstAdapterAddress();

// True when some non-loopback interface is up and running with an IPv4 or
// IPv6 address: the machine could reach a network, as far as it knows.
bool HasNetworkConnection();

// The IPv4 addresses (host byte order) of the interfaces that are up,
// loopback included, in the order the system lists them.
std::vector<uint32_t> InterfaceIpv4Addresses();

}  // namespace platform::net
