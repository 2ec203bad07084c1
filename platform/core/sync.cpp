// Mutexes, semaphores and events.
#include <string>

#include "named_object.h"
#include "platform/core.h"
#include "platform/sys/kernel_object.h"

namespace {

// A recursive mutex: count_ is the number of acquisitions the owner has yet to release, and owner_
// is 0 while it is free.
class MutexObject : public plat::WaitableObject {
 public:
  explicit MutexObject(bool owned) {
    if (owned) owner_ = GetCurrentThreadId(), count_ = 1;
  }
  bool release() {
    std::lock_guard lock(mutex_);
    // Only the owner may release, and a thread that acquired twice must release twice before
    // another can get in.
    if (owner_ != GetCurrentThreadId() || count_ == 0) return false;
    if (--count_ == 0) owner_ = 0;
    notify();
    return true;
  }

 protected:
  bool try_acquire() override {
    DWORD self = GetCurrentThreadId();
    // Called by wait with mutex_ held. The owner gets through again at once instead of deadlocking
    // on itself.
    if (count_ == 0 || owner_ == self) {
      owner_ = self;
      ++count_;
      return true;
    }
    return false;
  }

 private:
  DWORD owner_ = 0;
  unsigned count_ = 0;
};

// Keeps count_ between 0 and maximum_; each successful wait takes one.
class SemaphoreObject : public plat::WaitableObject {
 public:
  SemaphoreObject(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}
  bool release(LONG n, LONG* previous) {
    std::lock_guard lock(mutex_);
    // Written as a subtraction so the sum can't overflow. With a maximum of 5 and a count of 4,
    // releasing 2 is refused because 4 > 3, and neither the count nor previous changes.
    if (n <= 0 || count_ > maximum_ - n) return false;
    if (previous) *previous = count_;
    count_ += n;
    notify();
    return true;
  }

 protected:
  bool try_acquire() override {
    if (count_ <= 0) return false;
    --count_;
    return true;
  }

 private:
  LONG count_;
  LONG maximum_;
};

// A signal set while nobody waits is kept for the next wait. It is a flag and not a count, so
// setting it twice still releases one waiter of an automatic event.
class EventObject : public plat::WaitableObject {
 public:
  EventObject(bool manual, bool state) : manual_(manual), signalled_(state) {}
  void set(bool state) {
    std::lock_guard lock(mutex_);
    signalled_ = state;
    // Clearing the signal can't satisfy a waiter, so only setting it wakes them.
    if (state) notify();
  }

 protected:
  bool try_acquire() override {
    if (!signalled_) return false;
    // An automatic event is reset by the wait it satisfies, under the same lock, so one thread
    // gets through; a manual one stays set until ResetEvent.
    if (!manual_) signalled_ = false;
    return true;
  }

 private:
  bool manual_;
  bool signalled_;
};

// Makes an unnamed object, or opens the named one; sets the last error as the device does.
template <class Make>
HANDLE create(const char* kind, const WCHAR* name, Make make) {
  // A null or empty name bypasses the registry, so each such call makes a separate object.
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return plat::handles::insert(make());
  }
  bool existed = false;
  // When this process already has the object open, make is not run: the caller's initial state,
  // count or ownership is ignored and the new handle refers to the existing object.
  auto object = plat::named::open(kind, name, make, &existed);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE handle = plat::handles::insert(object);
  // Set last, after the calls that might change it. The call succeeds either way, so this is how a
  // caller learns that the name was in use.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, const WCHAR* name) {
  // make runs on the calling thread, so an initially owned mutex belongs to the caller.
  return create("mutex", name, [&] { return std::make_shared<MutexObject>(initialOwner != 0); });
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = plat::handles::get<MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!object->release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount,
                        const WCHAR* name) {
  // Establishes the range that release depends on: a count from 0 up to a positive maximum.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return create("semaphore", name,
                [&] { return std::make_shared<SemaphoreObject>(initialCount, maximumCount); });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto object = plat::handles::get<SemaphoreObject>(semaphore);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // previousCount may be null; it is filled only when the release succeeds.
  if (!object->release(releaseCount, previousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, const WCHAR* name) {
  return create("event", name,
                [&] { return std::make_shared<EventObject>(manualReset != 0, initialState != 0); });
}

BOOL SetEvent(HANDLE event) {
  auto object = plat::handles::get<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->set(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = plat::handles::get<EventObject>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->set(false);
  return TRUE;
}
