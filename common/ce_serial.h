// The serial link of the service tools: one COM port with its line settings, and in the GPS
// test program a reader thread that moves received bytes into the ring and tells the owner
// window with WM_SERIAL_RX.
#pragma once

#include <atomic>

#include "ce_ring_buffer.h"
#include "ce_serial_profile.h"
#include "platform/windows.h"

// Posted to the owner after every reader pass that saw characters: wParam = notifyCode,
// lParam = 0.
constexpr UINT WM_SERIAL_RX = WM_USER + 10;

class CCeSerial {
 public:
  explicit CCeSerial(HWND owner);
  // Releases nothing: the owner closes an open link first.
  ~CCeSerial();

  // Opens COM<port>: with the line settings (stop bits and parity as DCB codes). 0 when the
  // link is already open (it keeps working as it was) or when any step fails (the link is
  // then closed, holding no port or lock).
  BOOL Open(int port, DWORD baudRate, WORD notifyCode, BYTE byteSize, BYTE stopBits, BYTE parity);
  // Ends the reader thread, then releases the port and the ring lock.
  void Close();
  // Bytes read as the program's profile reads them; -1 when the port fails.
  LONG Read(BYTE* buffer, DWORD count);
  // Bytes written (0 when the write fails).
  DWORD Write(const BYTE* data, DWORD count);
  // Drops every byte waiting in the receive queue, so that only what arrives afterwards is
  // read as the reply to the next request.
  void ClearReceived();
  BOOL IsOpen();

  CCeRingBuffer* GetRingBuffer() { return &ring; }

  // What the reader thread does with the n bytes of one pass (n <= 0: none): under the ring
  // lock they go into the ring, or, when they do not fit, the ring is emptied and they are
  // dropped; then WM_SERIAL_RX is posted to the owner either way.
  void StoreReceived(const BYTE* bytes, LONG n);

 private:
  static DWORD ReaderThread(LPVOID link);
  LONG ReadQueued(BYTE* buffer, DWORD count);
  LONG ReadExactly(BYTE* buffer, DWORD count);
  // Back to the closed state after a failed open.
  BOOL FailOpen();

  HWND owner;
  HANDLE port;
  std::atomic<BOOL> open;  // written by the window thread, read by the reader once a pass
  HANDLE reader;
  WORD notifyCode;
  CCeRingBuffer ring;
};
