// The comm calls on port handles.
#include <memory>

#include "comm_errors.h"
#include "comm_port.h"
#include "platform/comm.h"
#include "platform/core.h"

namespace {

using plat::comm::CommPort;
using plat::comm::fail;

std::shared_ptr<CommPort> port_of(HANDLE handle) {
  auto port = plat::handles::get<CommPort>(handle);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

}  // namespace

BOOL GetCommState(HANDLE port, LPDCB dcb) {
  auto p = port_of(port);
  if (!p) return FALSE;
  if (!dcb) return fail(ERROR_INVALID_PARAMETER);
  return p->get_state(dcb);
}

BOOL SetCommState(HANDLE port, LPDCB dcb) {
  auto p = port_of(port);
  if (!p) return FALSE;
  if (!dcb) return fail(ERROR_INVALID_PARAMETER);
  return p->set_state(*dcb);
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  auto p = port_of(port);
  if (!p) return FALSE;
  if (!timeouts) return fail(ERROR_INVALID_PARAMETER);
  return p->get_timeouts(timeouts);
}

BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  auto p = port_of(port);
  if (!p) return FALSE;
  if (!timeouts) return fail(ERROR_INVALID_PARAMETER);
  return p->set_timeouts(*timeouts);
}

BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue) {
  auto p = port_of(port);
  return p ? p->setup(inQueue, outQueue) : FALSE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
  auto p = port_of(port);
  return p ? p->purge(flags) : FALSE;
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat) {
  auto p = port_of(port);
  return p ? p->clear_error(errors, stat) : FALSE;
}

BOOL SetCommMask(HANDLE port, DWORD mask) {
  auto p = port_of(port);
  return p ? p->set_mask(mask) : FALSE;
}

BOOL GetCommMask(HANDLE port, LPDWORD mask) {
  auto p = port_of(port);
  if (!p) return FALSE;
  if (!mask) return fail(ERROR_INVALID_PARAMETER);
  return p->get_mask(mask);
}

BOOL WaitCommEvent(HANDLE port, LPDWORD mask, LPOVERLAPPED) {
  auto p = port_of(port);
  if (!p) {
    if (mask) *mask = 0;
    return FALSE;
  }
  return p->wait_event(mask);
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
  auto p = port_of(port);
  return p ? p->escape(function) : FALSE;
}

BOOL GetCommModemStatus(HANDLE port, LPDWORD status) {
  auto p = port_of(port);
  if (!p) return FALSE;
  if (!status) return fail(ERROR_INVALID_PARAMETER);
  return p->modem_status(status);
}
