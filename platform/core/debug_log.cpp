// The debug log sink, its subscribers, and NKDbgPrintfW.
#include "platform/sys/debug_log.h"

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "platform/sys/process_wide.h"

namespace plat::debug_log {
namespace {

struct Sink {
  std::mutex mutex;
  FILE* file = nullptr;  // null: stderr
  std::string path;      // the file's, for the notice when it fails
  bool quiet = false;
  int next_id = 1;
  std::map<int, Subscriber> subscribers;
};

Sink& sink() {
  return process_wide<Sink>();
}

// One write for the line and its end: a line is cut by nothing but the disk. False, with
// errno set, when the stream did not take it all.
bool write_whole(FILE* out, const std::string& text) {
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  int error = errno;
  if (std::fflush(out) != 0) return false;
  errno = error;
  return written;
}

// The log file failed (a full disk, a file size limit): said once on stderr, and every line
// from the failed one on goes to stderr, so that none is lost. Called with the lock held.
void give_up_file(Sink& s, int error) {
  std::string notice = "[host] --log: cannot write " + s.path + ": " +
                       std::strerror(error ? error : EIO) + "; the debug output goes to stderr from here\n";
  std::fclose(s.file);
  s.file = nullptr;
  write_whole(stderr, notice);
}

}  // namespace

void write_line(std::string_view line) {
  Sink& s = sink();
  std::vector<Subscriber> subs;
  {
    std::lock_guard lock(s.mutex);
    if (!s.quiet) {
      std::string whole(line);
      whole += '\n';
      if (s.file && !write_whole(s.file, whole)) give_up_file(s, errno);
      if (!s.file) write_whole(stderr, whole);
    }
    for (auto& [id, sub] : s.subscribers) subs.push_back(sub);
  }
  std::string text(line);
  for (auto& sub : subs) sub(text);
}

bool set_file(const std::string& path) {
  Sink& s = sink();
  FILE* f = nullptr;
  if (!path.empty()) {
    f = std::fopen(path.c_str(), "w");
    if (!f) return false;
  }
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = f;
  s.path = path;
  return true;
}

void set_quiet(bool quiet) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.quiet = quiet;
}

int subscribe(Subscriber subscriber) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  int id = s.next_id++;
  s.subscribers[id] = std::move(subscriber);
  return id;
}

void unsubscribe(int id) {
  Sink& s = sink();
  std::lock_guard lock(s.mutex);
  s.subscribers.erase(id);
}

struct LineWaiter::State {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::string> lines;
  size_t next = 0;  // first line a wait may match
};

LineWaiter::LineWaiter() : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  id_ = subscribe([weak](const std::string& line) {
    if (auto st = weak.lock()) {
      std::lock_guard lock(st->mutex);
      st->lines.push_back(line);
      st->cond.notify_all();
    }
  });
}

LineWaiter::~LineWaiter() { unsubscribe(id_); }

bool LineWaiter::wait_for(std::string_view text, double timeout_ms) {
  auto deadline = clock::deadline_after(timeout_ms);
  std::unique_lock lock(state_->mutex);
  size_t scanned = state_->next;
  auto matched = [&] {
    for (; scanned < state_->lines.size(); ++scanned) {
      if (state_->lines[scanned].find(text) != std::string::npos) {
        state_->next = scanned + 1;
        return true;
      }
    }
    return false;
  };
  return state_->cond.wait_until(lock, deadline, matched);
}

bool LineWaiter::seen(std::string_view text) {
  std::lock_guard lock(state_->mutex);
  for (size_t i = state_->next; i < state_->lines.size(); ++i)
    if (state_->lines[i].find(text) != std::string::npos) return true;
  return false;
}

std::string LineWaiter::all_text() {
  std::lock_guard lock(state_->mutex);
  std::string all;
  for (auto& l : state_->lines) all += l + "\n";
  return all;
}

}  // namespace plat::debug_log

namespace {

void emit(std::u16string_view text) {
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.remove_suffix(1);
  plat::debug_log::write_line(plat::to_utf8(text));
}

}  // namespace

void NKDbgPrintfW(const WCHAR* format, ...) {
  WCHAR buffer[1024];
  va_list args;
  va_start(args, format);
  int n = wvsprintfW(buffer, format, args);
  va_end(args);
  emit(std::u16string_view(buffer, static_cast<size_t>(n)));
}

void OutputDebugStringW(const WCHAR* text) {
  if (text) emit(text);
}
