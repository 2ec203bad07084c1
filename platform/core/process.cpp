// Ending the program, exit hooks, and the record of launched programs.
#include "platform/sys/process.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/core.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/utf.h"
#include "sanitizer_exit.h"
#include "platform/sys/process_wide.h"

namespace plat::process {

struct State {
  std::mutex mutex;
  ExitHandler handler;
  std::map<int, std::function<void()>> hooks;
  // Ids start at 1 and rise, so the ordered map runs the hooks in the order they were added.
  int next_hook = 1;
  std::vector<std::string> launched;
};

State& state() {
  return process_wide<State>();
}

// The files under way, and whether the end has begun.
struct Writes {
  std::mutex mutex;
  std::condition_variable changed;
  // Counts Busy objects over all threads, nested ones included.
  int busy = 0;
  bool ending = false;
};

Writes& writes() {
  return process_wide<Writes>();
}

thread_local int t_busy = 0;  // this thread's own, which the end does not wait for

// Until no other thread writes a file; from now on none begins.
void settle_writes() {
  Writes& w = writes();
  std::unique_lock lock(w.mutex);
  // Set before waiting, so threads not yet writing are held back and the count can drain.
  w.ending = true;
  // This thread's share is subtracted because it can't finish while it waits here: with busy at 3
  // and 1 of them its own, it waits for the other 2. Otherwise, ending the program in the middle
  // of a write would hang.
  w.changed.wait(lock, [&] { return w.busy - t_busy == 0; });
}

bool ending() {
  Writes& w = writes();
  std::lock_guard lock(w.mutex);
  return w.ending;
}

// Marks a write for the lifetime of the object, which must be destroyed on the thread that made
// it, since t_busy is per thread.
Busy::Busy() {
  Writes& w = writes();
  std::unique_lock lock(w.mutex);
  // A thread already writing may nest further even after the end has begun; blocking it would keep
  // its outer Busy alive and settle_writes waiting. Other threads stay here until the process
  // ends.
  w.changed.wait(lock, [&] { return !w.ending || t_busy > 0; });
  ++w.busy;
  ++t_busy;
}

Busy::~Busy() {
  Writes& w = writes();
  std::lock_guard lock(w.mutex);
  --w.busy;
  --t_busy;
  w.changed.notify_all();
}

// Copies the handler and hooks under the lock and calls them without it, so they may add or remove
// hooks themselves. A handler replaces the whole ending: hooks are skipped and the call returns to
// its caller.
void exit(int status, const std::string& reason) {
  State& s = state();
  ExitHandler handler;
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(s.mutex);
    handler = s.handler;
    for (auto& [id, hook] : s.hooks) hooks.push_back(hook);
  }
  if (handler) {
    handler(status, reason);
    return;
  }
  // Hooks come before settle_writes, because once ending is set a hook that starts a Busy on this
  // thread would block for good.
  for (auto& hook : hooks) hook();
  settle_writes();
  debug_log::write_line("[host] " + reason + " (exit status " + std::to_string(status) + ")");
  std::fflush(nullptr);
  status = sanitizers::settle(status);
  // Flushed again because settle may print. _Exit runs no static destructors or atexit functions
  // and need not flush streams.
  std::fflush(nullptr);
  std::_Exit(status);
}

void set_exit_handler(ExitHandler handler) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.handler = std::move(handler);
}

int add_exit_hook(std::function<void()> hook) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  int id = s.next_hook++;
  s.hooks[id] = std::move(hook);
  return id;
}

void remove_exit_hook(int id) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.hooks.erase(id);
}

std::vector<std::string> launched() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.launched;
}

void clear_launched() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.launched.clear();
}

}  // namespace plat::process

// Starts no real program. The shell's path, compared without regard to case, is recorded and
// reported as started; anything else fails as not found. Without an application the whole command
// line is compared, so added arguments make it differ.
BOOL CreateProcessW(const WCHAR* application, WCHAR* commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, const WCHAR*, LPVOID,
                    LPPROCESS_INFORMATION info) {
  const WCHAR* what = application ? application : commandLine;
  if (!what || !*what) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = plat::to_utf8(what);
  if (_wcsicmp(what, u"\\Windows\\Explorer.exe") != 0) {
    plat::debug_log::write_line("[host] not started: " + path);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  {
    auto& s = plat::process::state();
    std::lock_guard lock(s.mutex);
    s.launched.push_back(path);
  }
  plat::debug_log::write_line("[host] platform shell started: " + path);
  // There is no process behind the call, so the caller gets null handles and zero ids.
  if (info) *info = PROCESS_INFORMATION{nullptr, nullptr, 0, 0};
  return TRUE;
}
