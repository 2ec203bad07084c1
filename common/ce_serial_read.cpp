// Reading the link: the two profiles' reads and the GPS test program's reader thread.
#include "ce_serial.h"

namespace {

constexpr DWORD kReceiveBufferSize = 4096;

}  // namespace

LONG CCeSerial::Read(BYTE* buffer, DWORD count) {
  return GetSerialProfile().readsQueued ? ReadQueued(buffer, count) : ReadExactly(buffer, count);
}

LONG CCeSerial::ReadQueued(BYTE* buffer, DWORD count) {
  COMSTAT stat = {};
  DWORD errors = 0;
  // Besides clearing a pending line error, this call reports how many bytes are queued.
  ClearCommError(port, &errors, &stat);
  DWORD wanted = stat.cbInQue;
  if (wanted > count) wanted = count;
  // Returning here avoids a ReadFile that could wait for bytes not yet received.
  if (wanted == 0) return 0;
  DWORD total = 0;
  while (total < wanted) {
    DWORD got = 0;
    if (!ReadFile(port, buffer + total, wanted - total, &got, nullptr)) return -1;
    if (got == 0) break;
    total += got;
  }
  return static_cast<LONG>(total);
}

// A failed read leaves `got` at 0, so it looks the same to the caller as a time-out without data.
LONG CCeSerial::ReadExactly(BYTE* buffer, DWORD count) {
  DWORD errors = 0;
  ClearCommError(port, &errors, nullptr);
  if (count == 0) return 0;
  DWORD got = 0;
  ReadFile(port, buffer, count, &got, nullptr);
  return static_cast<LONG>(got);
}

DWORD CCeSerial::ReaderThread(LPVOID parameter) {
  CCeSerial* link = static_cast<CCeSerial*>(parameter);
  BYTE buffer[kReceiveBufferSize];
  if (!SetCommMask(link->port, EV_RXCHAR)) return 0;
  while (link->open) {
    DWORD events = 0;
    WaitCommEvent(link->port, &events, nullptr);
    // Close changes the event mask to end the wait; no character event is then set, and the loop
    // goes back to test `open`.
    if (!(events & EV_RXCHAR)) continue;
    link->StoreReceived(buffer, link->Read(buffer, kReceiveBufferSize));
  }
  return 0;
}

void CCeSerial::StoreReceived(const BYTE* bytes, LONG n) {
  WaitForSingleObject(g_hReadSem, INFINITE);
  if (n > 0) {
    // With 4000 bytes held the difference is 96, so 95 bytes fit and 96 do not, because one
    // position stays free.
    if (n < CCeRingBuffer::kSize - ring.GetCount())
      ring.Put(bytes, n);
    else
      ring.Reset();
  }
  ReleaseSemaphore(g_hReadSem, 1, nullptr);
  PostMessageW(owner, WM_SERIAL_RX, notifyCode, 0);
}
