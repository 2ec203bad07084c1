// Which host serial device stands behind each device COM port (set by the launcher).
#pragma once

#include <optional>
#include <string>

namespace plat::ports {

void set(int number, const std::string& host_path);
std::optional<std::string> get(int number);
void clear();

}  // namespace plat::ports
