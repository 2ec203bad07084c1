// The comm calls on port handles.
#include <memory>

#include "comm_errors.h"
#include "comm_port.h"
#include "platform/comm.h"
#include "platform/core.h"
#include "platform/sys/comm_ports.h"

namespace {

using plat::comm::CommPort;
using plat::comm::fail;

// Runs `call` on the port behind `handle`; ERROR_INVALID_HANDLE when it is none.
template <class Call>
BOOL on_port(HANDLE handle, Call call) {
  // The result is kept in a local for the whole call, and the operation does not run unless the
  // handle is a port.
  auto port = plat::handles::get<CommPort>(handle);
  if (!port) return fail(ERROR_INVALID_HANDLE);
  return call(*port);
}

// The same for calls that fill or take a record, which must be given.
template <class Record, class Call>
BOOL on_port(HANDLE handle, Record* record, Call call) {
  // The handle is checked before the record, so a bad handle with a null record reports
  // ERROR_INVALID_HANDLE.
  return on_port(handle, [&](CommPort& port) { return record ? call(port, *record) : fail(ERROR_INVALID_PARAMETER); });
}

}  // namespace

BOOL GetCommState(HANDLE port, LPDCB dcb) {
  return on_port(port, dcb, [](CommPort& p, DCB& d) { return p.get_state(&d); });
}

BOOL SetCommState(HANDLE port, LPDCB dcb) {
  // If the device rejects the settings, the port keeps the DCB it remembered before.
  return on_port(port, dcb, [](CommPort& p, DCB& d) { return p.set_state(d); });
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  return on_port(port, timeouts, [](CommPort& p, COMMTIMEOUTS& t) { return p.get_timeouts(&t); });
}

BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  // The port only stores these values; the line itself is not touched.
  return on_port(port, timeouts, [](CommPort& p, COMMTIMEOUTS& t) { return p.set_timeouts(t); });
}

BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue) {
  return on_port(port, [&](CommPort& p) { return p.setup(inQueue, outQueue); });
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
  return on_port(port, [&](CommPort& p) { return p.purge(flags); });
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat) {
  // Both outputs are optional, so this does not use the form that demands a record. Passing null
  // for errors keeps the line errors for a later call.
  return on_port(port, [&](CommPort& p) { return p.clear_error(errors, stat); });
}

BOOL SetCommMask(HANDLE port, DWORD mask) {
  // This also raises the wake signal for event waits, even when the mask stays the same.
  return on_port(port, [&](CommPort& p) { return p.set_mask(mask); });
}

BOOL GetCommMask(HANDLE port, LPDWORD mask) {
  return on_port(port, mask, [](CommPort& p, DWORD& m) { return p.get_mask(&m); });
}

int plat::comm::waiting_calls(HANDLE handle) {
  auto port = plat::handles::get<CommPort>(handle);
  // -1 means the handle is no port, while 0 is a port on which nobody waits.
  return port ? port->waiters() : -1;
}

BOOL WaitCommEvent(HANDLE port, LPDWORD mask, LPOVERLAPPED) {
  // Cleared before the handle is looked up, so the caller sees no events even if the call fails at
  // once. The OVERLAPPED argument is ignored, and the wait runs on the calling thread.
  if (mask) *mask = 0;
  return on_port(port, [&](CommPort& p) { return p.wait_event(mask); });
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
  // A function code that CommPort::escape does not list fails with ERROR_INVALID_PARAMETER.
  return on_port(port, [&](CommPort& p) { return p.escape(function); });
}

BOOL GetCommModemStatus(HANDLE port, LPDWORD status) {
  return on_port(port, status, [](CommPort& p, DWORD& s) { return p.modem_status(&s); });
}
