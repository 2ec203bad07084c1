// Threads: CreateThread runs the routine on a host thread; the handle is signalled at its end.
#include <atomic>
#include <thread>

#include "platform/core.h"
#include "platform/sys/kernel_object.h"

namespace {

// Ids start above 0 because 0 marks a thread without an id yet, and a mutex without an owner.
std::atomic<DWORD> g_next_thread_id{0x100};
thread_local DWORD t_thread_id = 0;

// The handle's waiters and a suspended start share one mutex and condition variable, each testing
// its own flag.
class ThreadObject : public plat::WaitableObject {
 public:
  void finish(DWORD code) {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
    finished_ = true;
    notify();
  }
  void resume() {
    std::lock_guard lock(mutex_);
    suspended_ = false;
    notify();
  }
  void wait_resumed() {
    std::unique_lock lock(mutex_);
    // The flag is tested before sleeping, so a resume that comes before the thread gets here is
    // not lost.
    cond_.wait(lock, [this] { return !suspended_; });
  }
  // Takes no lock, so it must be called before the object is shared with another thread.
  void set_suspended() { suspended_ = true; }
  DWORD exit_code() {
    std::lock_guard lock(mutex_);
    return finished_ ? exit_code_ : STILL_ACTIVE;
  }

 protected:
  // Nothing is consumed: a finished thread stays signalled and satisfies each later wait.
  bool try_acquire() override { return finished_; }

 private:
  bool finished_ = false;
  bool suspended_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
};

}  // namespace

DWORD GetCurrentThreadId() {
  // Threads not made by CreateThread get their id on first use.
  if (t_thread_id == 0) t_thread_id = g_next_thread_id++;
  return t_thread_id;
}

// A fixed value outside the table; insert hands out multiples of 4, so it can't collide with a
// real handle.
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  if (flags & CREATE_SUSPENDED) object->set_suspended();
  // Chosen here and not in the new thread, so the caller has the id before the routine runs, and
  // GetCurrentThreadId inside it returns the same one.
  DWORD id = g_next_thread_id++;
  if (threadId) *threadId = id;
  HANDLE handle = plat::handles::insert(object);
  // The thread holds its own reference, so closing the handle early leaves finish a valid object.
  // It is detached because waiting goes through the object and not through a join.
  std::thread([object, start, parameter, id] {
    t_thread_id = id;
    object->wait_resumed();
    object->finish(start(parameter));
  }).detach();
  return handle;
}

DWORD ResumeThread(HANDLE thread) {
  auto object = plat::handles::get<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  // Suspension is a flag and not a count, so one call is enough to let the thread run.
  object->resume();
  return 1;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = plat::handles::get<ThreadObject>(thread);
  if (!object || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->exit_code();
  return TRUE;
}

// Accepts any request without effect; host threads keep their default priority.
BOOL SetThreadPriority(HANDLE, int) { return TRUE; }
