// The serial link's receive ring: 4096 bytes used circularly, one position always free.
#pragma once

#include <atomic>

#include "platform/windows.h"

// The ring lock: the semaphore "READ_SEM" that CCeSerial::Open creates, one per program and
// shared by every link; INVALID_HANDLE_VALUE before the first open, 0 after a close.
extern HANDLE g_hReadSem;

class CCeRingBuffer {
 public:
  static constexpr LONG kSize = 4096;

  CCeRingBuffer();

  // Empties the ring and zeroes its storage.
  void Reset();
  // Bytes held, 0..4095. Takes no lock: the indexes are read as single 32-bit values.
  LONG GetCount();
  // Stores n bytes behind the last one. The caller holds the ring lock. Returns 0 and stores
  // nothing when they do not fit (the ring full, or n beyond its free space).
  BOOL Put(const BYTE* bytes, LONG n);
  // Takes up to n bytes from the front under the ring lock; returns the number delivered.
  LONG Get(BYTE* destination, LONG n);

  // For checks: the storage and the positions.
  BYTE At(LONG position) const { return data[position]; }
  LONG WritePosition() const { return write.load(std::memory_order_relaxed); }
  LONG ReadPosition() const { return read.load(std::memory_order_relaxed); }

 private:
  BYTE data[kSize];
  // Written only under the ring lock; read without it by GetCount.
  std::atomic<LONG> write;
  std::atomic<LONG> read;
};
