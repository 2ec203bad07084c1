// Kernel objects behind HANDLEs. Files, threads, sync objects, comm ports and store handles
// all derive from KernelObject; the handle table maps handle values onto them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/types.h"

namespace plat {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waits; WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (not waitable).
  virtual DWORD wait(DWORD timeout_ms);

  // Byte streams (files, comm ports): ReadFile and WriteFile call these.
  virtual BOOL read(void* buffer, DWORD size, DWORD* done);
  virtual BOOL write(const void* buffer, DWORD size, DWORD* done);

  // Called when a handle to the object is closed (files and ports release the host
  // resource here even while another thread still holds a reference).
  virtual void on_close() {}
};

// An object that is signalled or not; wait() consumes the signal when acquire() does.
class WaitableObject : public KernelObject {
 public:
  DWORD wait(DWORD timeout_ms) override;

 protected:
  // Called with mutex_ held: true takes the object (and consumes the signal where due).
  virtual bool try_acquire() = 0;
  // Wakes waiters after a state change made under mutex_.
  void notify() { cond_.notify_all(); }

  std::mutex mutex_;
  std::condition_variable cond_;
};

namespace handles {

HANDLE insert(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookup(HANDLE handle);
template <class T>
std::shared_ptr<T> get(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookup(handle));
}
// Removes the handle; false (ERROR_INVALID_HANDLE) when it was not open.
bool close(HANDLE handle);
// Number of open handles (tests check for leaks).
size_t count();

}  // namespace handles
}  // namespace plat
