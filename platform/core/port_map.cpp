/*
 * Keeps a map from port number to host path behind one mutex; setting a number again replaces its
 * path, and lookups return a copy or nothing.
 */
#include "platform/sys/port_map.h"

#include <map>
#include <mutex>

namespace plat::ports {
namespace {
std::mutex g_mutex;
std::map<int, std::string> g_ports;
}  // namespace

void set(int number, const std::string& host_path) {
  std::lock_guard lock(g_mutex);
  g_ports[number] = host_path;
}

std::optional<std::string> get(int number) {
  std::lock_guard lock(g_mutex);
  auto it = g_ports.find(number);
  if (it == g_ports.end()) return std::nullopt;
  return it->second;
}

void clear() {
  std::lock_guard lock(g_mutex);
  g_ports.clear();
}

}  // namespace plat::ports
