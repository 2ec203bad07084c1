// Per-thread message queues: posted messages, messages sent from other threads, the quit
// request and the thread's timers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/user.h"

namespace plat::gui {

class Queue;

// A message another thread sent; the sender waits until `done`.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;  // guarded by the sender's queue mutex
  std::shared_ptr<Queue> sender;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period_ms;
  TIMERPROC proc;
  uint64_t due_ms;  // platform time
};

class Queue {
 public:
  explicit Queue(DWORD thread_id) : thread(thread_id) {}

  const DWORD thread;
  std::mutex mutex;  // guards everything below
  std::condition_variable cond;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::vector<Timer> timers;
  bool quit = false;
  int quit_code = 0;
  bool closed = false;  // the thread ended or the window system was reset
  uint64_t events = 0;  // counts every change a waiting thread must look at

  void signal_locked() {
    ++events;
    cond.notify_all();
  }
};

// The calling thread's queue (made on first use; closed when the thread ends).
std::shared_ptr<Queue> current_queue();
// The queue of a thread; made when `create` is set, else null when the thread has none.
std::shared_ptr<Queue> queue_of(DWORD thread, bool create);
// Wakes a thread that waits for messages (a window of it needs painting, say).
void signal_thread(DWORD thread);
// Completes a sent message: stores the result and wakes the sender.
void complete_sent(SentMessage& sent, LRESULT result);
// Closes every queue: waiting threads get WM_QUIT and waiting senders get 0.
void close_all_queues();

// Timers (timers.cpp). The caller holds the queue's mutex.
void set_timer_locked(Queue& q, HWND hwnd, UINT_PTR id, UINT period_ms, TIMERPROC proc);
bool kill_timer_locked(Queue& q, HWND hwnd, UINT_PTR id);
// Fills `msg` with the first due timer that passes the filter; with `remove` the timer starts
// its next period.
bool take_due_timer_locked(Queue& q, HWND filter, bool remove, MSG* msg);
// Platform milliseconds until the next timer is due (UINT64_MAX when there is none).
uint64_t next_timer_wait_locked(const Queue& q);
// Drops the timers of a window on every queue.
void remove_window_timers(HWND hwnd, DWORD thread);

}  // namespace plat::gui
