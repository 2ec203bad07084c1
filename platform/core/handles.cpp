// The handle table and the generic handle calls.
#include <mutex>
#include <unordered_map>

#include "platform/core.h"
#include "platform/sys/clock.h"
#include "platform/sys/kernel_object.h"
#include "platform/sys/process_wide.h"

namespace plat {

// The base versions refuse the operation with an invalid handle error, so a kind of object
// overrides just the calls it supports.
DWORD KernelObject::wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

BOOL KernelObject::read(void*, DWORD, DWORD* done) {
  // Cleared on failure too, so a caller that looks only at the count doesn't see an old value.
  if (done) *done = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL KernelObject::write(const void*, DWORD, DWORD* done) {
  if (done) *done = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// try_acquire is the wait condition and runs with mutex_ held, so testing the state and taking it
// are one step. The deadline is fixed once, so early wakeups don't lengthen the wait. The
// condition is tested before sleeping, which makes a timeout of 0 a plain poll.
DWORD WaitableObject::wait(DWORD timeout_ms) {
  std::unique_lock lock(mutex_);
  if (timeout_ms == INFINITE) {
    cond_.wait(lock, [this] { return try_acquire(); });
    return WAIT_OBJECT_0;
  }
  auto deadline = clock::deadline_after(timeout_ms);
  return cond_.wait_until(lock, deadline, [this] { return try_acquire(); }) ? WAIT_OBJECT_0
                                                                             : WAIT_TIMEOUT;
}

namespace handles {
namespace {

// Handles start well above zero, so a null handle matches no entry.
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct Table {
  std::mutex mutex;
  uintptr_t next = kFirstHandle;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
};

Table& table() {
  return process_wide<Table>();
}

}  // namespace

HANDLE insert(std::shared_ptr<KernelObject> object) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += kHandleStep;
  if (t.next >= UINTPTR_MAX - kHandleStep) t.next = kFirstHandle;
  t.objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

// Returns a shared reference, so an object in use, for instance in a long wait, outlives a close
// of its handle on another thread.
std::shared_ptr<KernelObject> lookup(HANDLE handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool close(HANDLE handle) {
  // Declared outside the block so that on_close, and the destructor if this was the last
  // reference, run after the table lock is released; either may then use handles without deadlock.
  // Erasing under the lock lets just one of two racing closes succeed.
  std::shared_ptr<KernelObject> object;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    object = std::move(it->second);
    t.objects.erase(it);
  }
  object->on_close();
  return true;
}

size_t count() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.objects.size();
}

}  // namespace handles
}  // namespace plat

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = plat::handles::lookup(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
  if (!plat::handles::close(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
