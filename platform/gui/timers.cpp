// Timers: WM_TIMER generated from the platform clock when a timer's period has passed.
#include <algorithm>

#include "message_queue.h"
#include "platform/core.h"
#include "platform/sys/clock.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Keeps timers as entries in a thread's queue and turns them into WM_TIMER messages when the queue
// is polled. SetTimer and KillTimer find the right queue, lock it and call the _locked helpers,
// which expect that lock to be held. A timer is identified by its window and id together, with a
// null window for thread timers.
constexpr UINT kMinimumPeriodMs = 10;
constexpr UINT_PTR kFirstThreadTimerId = 0x7F00;

}  // namespace

void set_timer_locked(Queue& q, HWND hwnd, UINT_PTR id, UINT period_ms, TIMERPROC proc) {
  period_ms = std::max(period_ms, kMinimumPeriodMs);
  uint64_t due = clock::now_ms() + period_ms;
  for (Timer& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      // Setting an existing timer again replaces its period and callback and restarts the
      // countdown.
      t = Timer{hwnd, id, period_ms, proc, due};
      q.signal_locked();
      return;
    }
  }
  q.timers.push_back(Timer{hwnd, id, period_ms, proc, due});
  q.signal_locked();
}

bool kill_timer_locked(Queue& q, HWND hwnd, UINT_PTR id) {
  auto it = std::find_if(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q.timers.end()) return false;
  q.timers.erase(it);
  return true;
}

bool take_due_timer_locked(Queue& q, HWND filter, bool remove, MSG* msg) {
  uint64_t now = clock::now_ms();
  for (Timer& t : q.timers) {
    if (t.due_ms > now || (filter && t.hwnd != filter)) continue;
    *msg = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {}};
    // Counts from now, not from the old due time, so missed periods give one message: due at 100
    // with period 20 but taken at 175, it is next due at 195. A peek leaves it due.
    if (remove) t.due_ms = now + t.period_ms;
    return true;
  }
  return false;
}

uint64_t next_timer_wait_locked(const Queue& q) {
  uint64_t now = clock::now_ms();
  uint64_t wait = UINT64_MAX;
  // An overdue timer gives 0, and a queue without timers gives UINT64_MAX.
  for (const Timer& t : q.timers) wait = std::min(wait, t.due_ms > now ? t.due_ms - now : 0);
  return wait;
}

void remove_window_timers(HWND hwnd, DWORD thread) {
  auto q = queue_of(thread, false);
  if (!q) return;
  std::lock_guard lock(q->mutex);
  std::erase_if(q->timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace plat::gui

using namespace plat::gui;

namespace {

// The queue a window's timers live on (the window's thread), or this thread's for thread
// timers; null with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
std::shared_ptr<Queue> timer_queue(HWND window, bool create) {
  if (!window) return current_queue();
  DWORD thread;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // The thread id is copied so that the window lock is released before the queue is looked up
    // and locked.
    thread = w->thread;
  }
  return queue_of(thread, create);
}

bool has_thread_timer(const Queue& q, UINT_PTR id) {
  return std::any_of(q.timers.begin(), q.timers.end(), [id](const Timer& t) { return !t.hwnd && t.id == id; });
}

}  // namespace

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<Queue> q = timer_queue(window, true);
  if (!q) return 0;
  std::lock_guard lock(q->mutex);
  // A closed queue takes no new timers.
  if (q->closed) return 0;
  if (!window && !has_thread_timer(*q, id)) {
    // A thread timer: a fresh id unless `id` names one of this thread's timers.
    for (id = kFirstThreadTimerId; has_thread_timer(*q, id);) ++id;
  }
  set_timer_locked(*q, window, id, elapseMs, proc);
  // Zero means failure to the caller, so a window timer with id 0 reports 1, though it is stored
  // under 0.
  return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::shared_ptr<Queue> q = timer_queue(window, false);
  if (!q) return FALSE;
  std::lock_guard lock(q->mutex);
  return kill_timer_locked(*q, window, id) ? TRUE : FALSE;
}
