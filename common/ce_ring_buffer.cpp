/*
 * Bytes enter at the write index and leave at the read index, both wrapping at the end of the
 * storage. Put relies on its caller for the ring lock, while Get takes it itself. Equal indexes
 * mean empty, which is why a full ring holds 4095 bytes.
 */
#include "ce_ring_buffer.h"

#include <algorithm>
#include <cstring>

HANDLE g_hReadSem = INVALID_HANDLE_VALUE;

namespace {

// Copies n bytes between a linear buffer and the ring starting at `position`, in at most two
// blocks split at the end of the storage.
void CopyIntoRing(BYTE* ring, LONG position, const BYTE* from, LONG n) {
  // With position 4090 and n 10, 6 bytes go to the end of the storage and the other 4 to its
  // start.
  LONG first = std::min(n, CCeRingBuffer::kSize - position);
  memcpy(ring + position, from, first);
  memcpy(ring, from + first, n - first);
}

void CopyOutOfRing(BYTE* to, const BYTE* ring, LONG position, LONG n) {
  LONG first = std::min(n, CCeRingBuffer::kSize - position);
  memcpy(to, ring + position, first);
  memcpy(to + first, ring, n - first);
}

}  // namespace

CCeRingBuffer::CCeRingBuffer() : write(0), read(0) { Reset(); }

void CCeRingBuffer::Reset() {
  write.store(0, std::memory_order_relaxed);
  read.store(0, std::memory_order_relaxed);
  memset(data, 0, sizeof data);
}

LONG CCeRingBuffer::GetCount() {
  LONG w = write.load(std::memory_order_relaxed);
  LONG r = read.load(std::memory_order_relaxed);
  // Adding kSize keeps the difference from going negative after a wrap: write 5 and read 4090 give
  // 11.
  return (w - r + kSize) % kSize;
}

BOOL CCeRingBuffer::Put(const BYTE* bytes, LONG n) {
  LONG count = GetCount();
  if (count == kSize - 1) return 0;
  if (n < 0 || n > kSize - 1 - count) return 0;
  if (n == 0) return 1;
  LONG w = write.load(std::memory_order_relaxed);
  CopyIntoRing(data, w, bytes, n);
  write.store((w + n) % kSize, std::memory_order_relaxed);
  return 1;
}

LONG CCeRingBuffer::Get(BYTE* destination, LONG n) {
  // The semaphore is not recursive, so a caller already holding it would wait here forever. Both
  // ways out release it.
  WaitForSingleObject(g_hReadSem, INFINITE);
  LONG count = GetCount();
  if (count == 0 || n <= 0) {
    ReleaseSemaphore(g_hReadSem, 1, nullptr);
    return 0;
  }
  LONG copied = std::min(n, count);
  LONG r = read.load(std::memory_order_relaxed);
  CopyOutOfRing(destination, data, r, copied);
  read.store((r + copied) % kSize, std::memory_order_relaxed);
  ReleaseSemaphore(g_hReadSem, 1, nullptr);
  return copied;
}
