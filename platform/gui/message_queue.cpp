// The registry of per-thread queues and their lifetime.
#include "message_queue.h"

#include <unordered_map>
#include <vector>

#include "platform/core.h"
#include "platform/sys/clock.h"
#include "platform/sys/process_wide.h"

namespace plat::gui {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
};

Registry& registry() {
  return process_wide<Registry>();
}

void close_queue(const std::shared_ptr<Queue>& q) {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard lock(q->mutex);
    q->closed = true;
    q->posted.clear();
    q->timers.clear();
    pending.swap(q->incoming);
    q->signal_locked();
  }
  for (auto& sent : pending) complete_sent(*sent, 0);
}

// Closes the thread's queue when the thread ends, so that senders stop waiting for it. The
// closed queue stays registered: later sends to the thread's windows fail at once.
struct ThreadQueue {
  std::shared_ptr<Queue> queue;
  ~ThreadQueue() {
    if (queue) close_queue(queue);
  }
};

thread_local ThreadQueue t_queue;

// A change of the clock's speed moves every real deadline: waiting threads look again.
void wake_all_queues() {
  std::vector<std::shared_ptr<Queue>> all;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [thread, q] : r.queues) all.push_back(q);
  }
  for (auto& q : all) {
    std::lock_guard lock(q->mutex);
    q->signal_locked();
  }
}

}  // namespace

std::shared_ptr<Queue> queue_of(DWORD thread, bool create) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.queues.find(thread);
  if (it != r.queues.end()) return it->second;
  if (!create) return nullptr;
  static const bool listening = (clock::add_speed_listener(wake_all_queues), true);
  (void)listening;
  auto q = std::make_shared<Queue>(thread);
  r.queues.emplace(thread, q);
  return q;
}

std::shared_ptr<Queue> current_queue() {
  std::shared_ptr<Queue>& q = t_queue.queue;
  bool stale = false;
  if (q) {
    std::lock_guard lock(q->mutex);
    stale = q->closed;
  }
  if (!q || stale) q = queue_of(GetCurrentThreadId(), true);
  return q;
}

void signal_thread(DWORD thread) {
  auto q = queue_of(thread, false);
  if (!q) return;
  std::lock_guard lock(q->mutex);
  q->signal_locked();
}

void complete_sent(SentMessage& sent, LRESULT result) {
  std::lock_guard lock(sent.sender->mutex);
  sent.result = result;
  sent.done = true;
  sent.sender->signal_locked();
}

void close_all_queues() {
  std::unordered_map<DWORD, std::shared_ptr<Queue>> all;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    all.swap(r.queues);
  }
  for (auto& [thread, q] : all) close_queue(q);
}

}  // namespace plat::gui
