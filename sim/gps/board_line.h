// The board's end of a serial line: queued bytes leave at the pace of the line's baud rate
// (ten bit times a byte) on the platform clock, a whole sentence at a time once the line has
// carried it, received bytes go to a handler, and another thread can stop it at any moment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sim::gps {

class BoardLine {
 public:
  using Receiver = std::function<void(std::string_view bytes)>;

  // `fd` is not owned; it must be non-blocking.
  BoardLine(int fd, unsigned baud, Receiver receiver);
  ~BoardLine();
  BoardLine(const BoardLine&) = delete;
  BoardLine& operator=(const BoardLine&) = delete;

  void queue(std::string_view bytes);
  bool idle() const { return pending_.size() == sent_; }

  // Carries the line until platform time `until_ms`; false when stopped.
  bool run_until(double until_ms);
  // Carries the line until every queued byte has left; false when stopped.
  bool drain();
  // From any thread: ends run_until and drain, now and later.
  void stop();

  // Platform milliseconds one byte takes on the line.
  double byte_ms() const { return byte_ms_; }
  uint64_t bytes_sent() const { return bytes_sent_; }
  // Bytes the far end had no room for (nobody reading): lost as on a real line.
  uint64_t bytes_dropped() const { return bytes_dropped_; }

 private:
  // Sends the piece on the line once the line has carried it; returns the platform time of
  // the next thing to do (the line free again, or the piece carried).
  double send_due(double now);
  // Bytes of the next piece: whole sentences from sent_ on.
  size_t next_piece() const;
  // Waits for input or stop until platform time `wake_ms`; false when stopped.
  bool wait(double wake_ms);

  int fd_;
  int stop_fd_;
  double byte_ms_;
  Receiver receiver_;
  std::string pending_;
  size_t sent_ = 0;
  bool listening_ = true;
  double free_at_ms_ = 0;
  size_t piece_ = 0;  // bytes of pending_ from sent_ on that the line is carrying
  double piece_done_ms_ = 0;
  uint64_t bytes_sent_ = 0;
  uint64_t bytes_dropped_ = 0;
};

}  // namespace sim::gps
