// The debug log: the sink of NKDbgPrintfW. Lines are UTF-8 without line ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plat::debug_log {

using Subscriber = std::function<void(const std::string& line)>;

// Writes one line to the sink and hands it to every subscriber.
void write_line(std::string_view line);

// Where lines go: stderr (the default) or a file; an empty path means stderr.
// Returns false when the file cannot be opened.
bool set_file(const std::string& path);
// Stops writing lines anywhere but to subscribers (tests).
void set_quiet(bool quiet);

int subscribe(Subscriber subscriber);
void unsubscribe(int id);

// Collects lines from the moment it is made, and waits for a line containing a text.
// Each wait starts after the line that the previous successful wait matched, so the same
// text can be awaited twice.
class LineWaiter {
 public:
  LineWaiter();
  ~LineWaiter();
  LineWaiter(const LineWaiter&) = delete;
  LineWaiter& operator=(const LineWaiter&) = delete;

  // Waits up to `timeout_ms` of platform time; returns whether a line matched.
  bool wait_for(std::string_view text, double timeout_ms);
  // True when some line seen so far (after the last match) contains `text`.
  bool seen(std::string_view text);
  std::string all_text();

 private:
  struct State;
  std::shared_ptr<State> state_;
  int id_;
};

}  // namespace plat::debug_log
