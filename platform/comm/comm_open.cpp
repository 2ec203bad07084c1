// Opening "COMn:": the port number, the host device mapped to it, and the exclusive open.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "comm_errors.h"
#include "comm_port.h"
#include "line_settings.h"
#include "platform/core.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/device_names.h"
#include "platform/sys/port_map.h"

namespace plat::comm {
namespace {

constexpr char16_t kPrefix[] = u"COM";
constexpr size_t kPrefixLength = 3;
constexpr int kMaxPortNumber = 255;

// The counterpart of fail() for functions that return a handle.
HANDLE invalid(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// "COM3:" -> 3; nothing for any other form.
std::optional<int> port_number(const std::u16string& name) {
  // The shortest accepted form is the prefix, one digit and the colon. The prefix letters
  // themselves are not compared here.
  if (name.size() < kPrefixLength + 2 || name.back() != u':') return std::nullopt;
  int number = 0;
  for (size_t i = kPrefixLength; i + 1 < name.size(); ++i) {
    char16_t c = name[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c - u'0');
    // Tested after each digit, so a long run of digits cannot overflow: "COM256:" is refused as
    // soon as number reaches 256.
    if (number > kMaxPortNumber) return std::nullopt;
  }
  return number;
}

// The two DWORD arguments are ignored, and the device is opened for both reading and writing.
HANDLE open_named_port(const std::u16string& name, DWORD, DWORD) {
  std::optional<int> number = port_number(name);
  if (!number) return invalid(ERROR_FILE_NOT_FOUND);
  std::optional<std::string> host = ports::get(*number);
  if (!host) return invalid(ERROR_FILE_NOT_FOUND);
  return open_host_port(*host);
}

}  // namespace

HANDLE open_host_port(const std::string& host_path) {
  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for a carrier.
  int fd = ::open(host_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return invalid(error_from_errno(errno));
  if (!isatty(fd)) {
    ::close(fd);
    return invalid(ERROR_NOT_SUPPORTED);
  }
  // A port has one holder: the lock also keeps out other programs on the same device.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return invalid(ERROR_ACCESS_DENIED);
  }
  // From here on the CommPort owns fd, so the failure returns below must not close it themselves.
  auto port = std::make_shared<CommPort>(fd, host_path);
  if (!port->ready()) return invalid(ERROR_TOO_MANY_OPEN_FILES);
  DCB dcb = default_dcb();
  // set_state has already set the last error, so it is not overwritten here.
  if (!port->set_state(dcb)) return INVALID_HANDLE_VALUE;
  // The handle is made last, so a port that failed to start never gets one.
  HANDLE handle = handles::insert(port);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

void install() { device_names::register_opener(kPrefix, open_named_port); }

void uninstall() { device_names::register_opener(kPrefix, {}); }

}  // namespace plat::comm
