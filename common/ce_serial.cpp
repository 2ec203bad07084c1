/*
 * Opening takes the ring lock's semaphore first, then the port, then its settings, and last the
 * reader thread if the program's profile asks for one. Closing stops the reader before it releases
 * anything the reader uses. The semaphore handle is global, while the port and thread belong to
 * the link.
 */
#include "ce_serial.h"

namespace {

constexpr WCHAR kReadSemName[] = u"READ_SEM";
constexpr int kPortNameLength = 10;
// "COM" + digits + ":" must fit the name buffer with its terminator.
constexpr int kMaxPort = 99999;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD kDcbLength = 28;
constexpr WORD kXonXoffLimit = 100;
constexpr char kXonChar = 0x11;
constexpr char kXoffChar = 0x13;

}  // namespace

CCeSerial::CCeSerial(HWND owner)
    : owner(owner), port(INVALID_HANDLE_VALUE), open(FALSE), reader(0), notifyCode(0) {
  ring.Reset();
  g_hReadSem = INVALID_HANDLE_VALUE;
}

CCeSerial::~CCeSerial() {}

BOOL CCeSerial::IsOpen() { return open; }

// Can be called from any step of Open after the semaphore exists: the port is closed only if it
// was opened. The 0 it returns lets Open pass the failure on in one statement.
BOOL CCeSerial::FailOpen() {
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  port = INVALID_HANDLE_VALUE;
  CloseHandle(g_hReadSem);
  g_hReadSem = INVALID_HANDLE_VALUE;
  open = FALSE;
  return 0;
}

BOOL CCeSerial::Open(int portNumber, DWORD baudRate, WORD code, BYTE byteSize, BYTE stopBits,
                     BYTE parity) {
  if (open) return 0;
  const CCeSerialProfile& profile = GetSerialProfile();
  notifyCode = code;
  open = FALSE;

  // Initial and maximum count are both 1, so the lock starts free and has one holder at a time.
  g_hReadSem = CreateSemaphoreW(nullptr, 1, 1, kReadSemName);
  if (!g_hReadSem) {
    g_hReadSem = INVALID_HANDLE_VALUE;
    return 0;
  }
  // The largest port gives "COM99999:", 9 characters and the terminator, which just fills the 10
  // of `name`.
  if (portNumber < 0 || portNumber > kMaxPort) return FailOpen();

  WCHAR name[kPortNameLength] = {0};
  wsprintfW(name, u"COM%d:", portNumber);
  port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) return FailOpen();
  if (!SetCommMask(port, EV_RXCHAR)) return FailOpen();
  if (!SetupComm(port, profile.inQueue, profile.outQueue)) return FailOpen();
  if (!PurgeComm(port, kPurgeAll)) return FailOpen();

  COMMTIMEOUTS timeouts;
  GetCommTimeouts(port, &timeouts);
  timeouts = profile.timeouts;
  SetCommTimeouts(port, &timeouts);

  DCB dcb;
  dcb.DCBlength = kDcbLength;
  // The current state is read first so that fields not set below keep the driver's values.
  GetCommState(port, &dcb);
  dcb.BaudRate = baudRate;
  if (parity) {
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fErrorChar = 1;
  } else {
    dcb.fParity = 0;
  }
  // All flow control is off, in software and on the handshake lines, so the XON and XOFF values
  // set below do not come into play.
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.XonLim = kXonXoffLimit;
  dcb.XoffLim = kXonXoffLimit;
  dcb.ByteSize = byteSize;
  dcb.Parity = parity;
  dcb.StopBits = stopBits;
  dcb.XonChar = kXonChar;
  dcb.XoffChar = kXoffChar;
  if (!SetCommState(port, &dcb)) return FailOpen();

  // Must be set before the thread starts, because ReaderThread runs only while `open` is true and
  // would otherwise end at once.
  open = TRUE;
  if (profile.startsReader) {
    reader = CreateThread(nullptr, 0, ReaderThread, this, 0, nullptr);
    if (!reader) return FailOpen();
  }
  return 1;
}

void CCeSerial::Close() {
  if (!open) return;
  // Clearing `open` comes first, then the mask change wakes a reader blocked in WaitCommEvent,
  // which sees the flag and ends. The join must come before the handles are closed, since the
  // reader still uses both the port and the ring lock.
  open = FALSE;
  SetCommMask(port, 0);
  if (reader) {
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    reader = 0;
  }
  EscapeCommFunction(port, CLRDTR);
  PurgeComm(port, kPurgeAll);
  if (g_hReadSem) {
    CloseHandle(g_hReadSem);
    g_hReadSem = 0;
  }
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  port = 0;
}

// Empties the driver's queue only; bytes already moved into the ring stay there.
void CCeSerial::ClearReceived() {
  if (open) PurgeComm(port, PURGE_RXCLEAR);
}

DWORD CCeSerial::Write(const BYTE* data, DWORD count) {
  DWORD written = 0;
  WriteFile(port, data, count, &written, nullptr);
  return written;
}
