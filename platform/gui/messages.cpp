// Getting, peeking, posting, sending and dispatching messages.
#include <algorithm>
#include <chrono>

#include "message_queue.h"
#include "platform/core.h"
#include "platform/sys/clock.h"
#include "window_system.h"

using namespace plat::gui;

namespace {

// Limits posted messages only; sent messages and the quit request are not counted.
constexpr size_t kMaxPostedMessages = 10000;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(-1);

bool in_range(UINT message, UINT min, UINT max) {
  // A range of 0 to 0 means no filtering by message.
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

bool passes(const MSG& m, HWND filter, UINT min, UINT max) {
  // The thread-only filter takes messages without a window, a null filter takes all, and another
  // handle takes exactly that window's messages, not those of its children.
  if (filter == kThreadMessagesOnly ? m.hwnd != nullptr : (filter && m.hwnd != filter)) return false;
  return in_range(m.message, min, max);
}

void deliver_sent(SentMessage& sent) {
  // The window procedure runs here, on the receiving thread and with no queue locked, so it may
  // send or post. The sender wakes only once it has returned.
  complete_sent(sent, call_window_proc(sent.hwnd, sent.message, sent.wParam, sent.lParam));
}

// A visible window of `thread` with something to paint (the oldest first).
HWND find_paint_window(DWORD thread, HWND filter) {
  std::lock_guard lock(windows().mutex);
  HWND found = nullptr;
  for (auto& [hwnd, w] : windows().windows) {
    if (w->thread != thread || !w->has_update || w->destroying || !visible_chain(*w)) continue;
    if (filter && hwnd != filter) continue;
    // The lowest handle wins, whatever order the container is walked in.
    if (!found || reinterpret_cast<uintptr_t>(hwnd) < reinterpret_cast<uintptr_t>(found)) found = hwnd;
  }
  return found;
}

// The order of a queue: sent messages are handled first, then posted messages, the quit
// request, paints and timers. Returns false when `wait` is off and nothing is there.
bool retrieve(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait) {
  auto q = current_queue();
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    uint64_t seen = 0;
    {
      std::lock_guard lock(q->mutex);
      // A closed queue yields WM_QUIT whatever the filter and even without waiting, so message
      // loops on it end.
      if (q->closed) {
        *msg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), {}};
        return true;
      }
      // Sent messages ignore the filter and are run even for a peek that removes nothing.
      if (!q->incoming.empty()) {
        sent = q->incoming.front();
        q->incoming.pop_front();
      } else {
        auto it = std::find_if(q->posted.begin(), q->posted.end(),
                               [&](const MSG& m) { return passes(m, filter, min, max); });
        if (it != q->posted.end()) {
          *msg = *it;
          if (remove) q->posted.erase(it);
          return true;
        }
        // Reached only when no posted message passes the filter, so the quit request waits behind
        // those. It ignores the filter itself.
        if (q->quit) {
          *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quit_code), 0, GetTickCount(), {}};
          if (remove) q->quit = false;
          return true;
        }
        // Taken under the same lock as the checks above, so nothing that arrives later is missed.
        // If seen is 7 and a post raises events to 8 during the paint search, the wait below ends
        // at once.
        seen = q->events;
      }
    }
    if (sent) {
      deliver_sent(*sent);
      continue;
    }
    if (in_range(WM_PAINT, min, max) && filter != kThreadMessagesOnly) {
      // Searched without the queue's mutex, as this takes the window mutex. The window's
      // has_update stays set, so WM_PAINT comes again until something else clears it.
      if (HWND hwnd = find_paint_window(q->thread, filter)) {
        *msg = MSG{hwnd, WM_PAINT, 0, 0, GetTickCount(), {}};
        return true;
      }
    }
    std::unique_lock lock(q->mutex);
    if (in_range(WM_TIMER, min, max) && take_due_timer_locked(*q, filter, remove, msg)) return true;
    if (!wait) return false;
    // Sleeps until something arrives or the next timer is due; a change of the clock's speed
    // wakes the queue too (wake_all_queues), so the deadline is worked out again.
    uint64_t due = next_timer_wait_locked(*q);
    auto changed = [&] { return q->events != seen || q->closed; };
    // Without a timer there is no deadline to convert, and only a signal ends the wait.
    if (due == UINT64_MAX)
      q->cond.wait(lock, changed);
    else
      q->cond.wait_for(lock, plat::clock::real_duration(static_cast<double>(due)), changed);
  }
}

bool post_to(const std::shared_ptr<Queue>& q, const MSG& m, bool front = false) {
  std::lock_guard lock(q->mutex);
  if (q->closed) return false;
  if (q->posted.size() >= kMaxPostedMessages) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  if (front) {
    q->posted.push_front(m);
  } else {
    q->posted.push_back(m);
  }
  q->signal_locked();
  return true;
}

DWORD window_thread(HWND window) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(window);
  return w ? w->thread : 0;
}

// The character a key press types (no shift state on this keyboard).
WCHAR key_character(WPARAM key) {
  struct Entry {
    UINT key;
    WCHAR ch;
  };
  static const Entry kKeys[] = {{VK_RETURN, u'\r'}, {VK_ESCAPE, 0x1B}, {VK_BACK, 0x08}, {VK_TAB, u'\t'},
                                {VK_SPACE, u' '}};
  for (const Entry& e : kKeys) {
    if (e.key == key) return e.ch;
  }
  if (key >= '0' && key <= '9') return static_cast<WCHAR>(key);
  // Letter key codes equal the capital letters, so 0x41 becomes 0x61, a small a.
  if (key >= 'A' && key <= 'Z') return static_cast<WCHAR>(key - 'A' + 'a');
  return 0;
}

}  // namespace

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg || (window && window != kThreadMessagesOnly && !IsWindow(window))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // This is neither TRUE nor FALSE; a loop that tests only for nonzero takes it for a message.
    return -1;
  }
  // The result can be ignored, because with waiting on retrieve returns only when msg is filled.
  retrieve(msg, window, filterMin, filterMax, true, true);
  return msg->message != WM_QUIT;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  if (!msg) return FALSE;
  return retrieve(msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0, false);
}

BOOL WaitMessage() {
  MSG msg;
  // The message stays in the queue for the next GetMessageW. Sent messages are handled inside and
  // do not end the wait.
  retrieve(&msg, nullptr, 0, 0, false, true);
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  WCHAR ch = key_character(msg->wParam);
  if (!ch) return FALSE;
  // Goes to the front so that the character is read before the WM_KEYUP that key_press has usually
  // queued already.
  return post_to(current_queue(), MSG{msg->hwnd, WM_CHAR, ch, msg->lParam, msg->time, msg->pt}, true);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // Here lParam carries the timer's callback, which is called directly and needs no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return call_window_proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{window, message, wParam, lParam, GetTickCount(), {}};
  if (!window) return post_to(current_queue(), m);
  DWORD thread = window_thread(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Creates the queue if the window's thread has none yet, so the message waits there until that
  // thread asks for it.
  return post_to(queue_of(thread, true), m);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // The calling thread gets a queue on demand; another thread must already have one.
  auto q = threadId == GetCurrentThreadId() ? current_queue() : queue_of(threadId, false);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return post_to(q, MSG{nullptr, message, wParam, lParam, GetTickCount(), {}});
}

void PostQuitMessage(int exitCode) {
  auto q = current_queue();
  std::lock_guard lock(q->mutex);
  // Only sets a flag; a second call before WM_QUIT is fetched replaces the exit code.
  q->quit = true;
  q->quit_code = exitCode;
  q->signal_locked();
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = window_thread(window);
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Within one thread the procedure is called directly, ahead of everything queued.
  if (thread == GetCurrentThreadId()) return call_window_proc(window, message, wParam, lParam);

  auto me = current_queue();
  auto target = queue_of(thread, true);
  auto sent = std::make_shared<SentMessage>(SentMessage{window, message, wParam, lParam, 0, false, me});
  {
    std::lock_guard lock(target->mutex);
    // Checking and adding under one lock leaves no gap: either the closed queue is seen here, or
    // close_queue finds the message in incoming and completes it with 0.
    if (target->closed) return 0;
    target->incoming.push_back(sent);
    target->signal_locked();
  }
  // While waiting, handle what other threads send to this one, so that two threads sending
  // to each other cannot deadlock.
  for (;;) {
    std::shared_ptr<SentMessage> other;
    {
      std::unique_lock lock(me->mutex);
      me->cond.wait(lock, [&] { return sent->done || me->closed || !me->incoming.empty(); });
      // Tested first, so a finished result is returned even if this thread's queue has closed
      // meanwhile.
      if (sent->done) return sent->result;
      // The target may still run the message later; the shared pointer keeps it alive for that.
      if (me->closed) return 0;
      other = me->incoming.front();
      me->incoming.pop_front();
    }
    deliver_sent(*other);
  }
}
