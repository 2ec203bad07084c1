/*
 * Runs the board on one thread that either produces a live cycle each second or plays a log. Both
 * loops send through line_, and a false result from its waiting calls ends them, which is how
 * stop() reaches the thread. Received bytes come back through on_receive, which records status
 * requests and, in live mode, answers them. The mutex guards the counters and the request list
 * that other threads read.
 */
#include "gps_board.h"

#include <chrono>
#include <cmath>

#include "cycle_builder.h"
#include "live_cycle.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"

namespace sim::gps {
namespace {

constexpr double kCycleMs = 1000;
// A gap between fixes longer than this (or a step back) is taken for one second.
constexpr double kMaxFixGapS = 10;
constexpr double kSecondsPerDay = 86400;

double now_ms() { return static_cast<double>(plat::clock::now_ms()); }

}  // namespace

std::unique_ptr<GpsBoard> GpsBoard::start(int fd, const BoardOptions& options, std::string* error) {
  std::vector<LogLine> log;
  if (!options.replay.empty() && !read_nmea_log(options.replay, &log, error)) return nullptr;
  std::unique_ptr<GpsBoard> board(new GpsBoard(fd, options, std::move(log)));
  // The thread starts once the object is fully built, since run() uses its members straight away.
  board->thread_ = std::thread([b = board.get()] { b->run(); });
  return board;
}

GpsBoard::GpsBoard(int fd, const BoardOptions& options, std::vector<LogLine> log)
    : options_(options),
      log_(std::move(log)),
      line_(fd, options.baud, [this](std::string_view bytes) { on_receive(bytes); }),
      answering_(options.replay.empty()) {}

GpsBoard::~GpsBoard() {
  stop();
  if (thread_.joinable()) thread_.join();
}

void GpsBoard::stop() { line_.stop(); }

BoardCounters GpsBoard::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

std::vector<StatusRequest> GpsBoard::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Returns false on timeout. A live board does not set the flag, so there the call waits out the
// full time.
bool GpsBoard::wait_replay_done(double timeout_ms) {
  std::unique_lock lock(mutex_);
  return replay_done_cond_.wait_until(lock, plat::clock::deadline_after(timeout_ms),
                                      [this] { return counters_.replay_done; });
}

void GpsBoard::on_receive(std::string_view bytes) {
  for (const StatusRequest& r : reader_.feed(bytes)) {
    plat::debug_log::write_line("[gpsboard] status request " + r.text + (r.checksum_ok ? "" : " (wrong checksum)"));
    bool answer = r.checksum_ok && answering_;
    // last_report_ is read here and written in run_live without the mutex, so this callback has to
    // run on the board's thread.
    if (answer) line_.queue(sensor_sentence("A" + std::to_string(r.digit), last_report_));
    std::lock_guard lock(mutex_);
    requests_.push_back(r);
    ++(r.checksum_ok ? counters_.requests : counters_.bad_requests);
    if (answer) ++counters_.answers;
  }
}

void GpsBoard::run() {
  if (options_.replay.empty()) {
    run_live();
  } else {
    bool playing = true;
    do playing = run_replay_once();
    while (playing && options_.loop);
    {
      std::lock_guard lock(mutex_);
      // Set after a pass cut short by a stop as well, so waiters do not hang. With loop on, this
      // point is reached only through such a stop.
      counters_.replay_done = true;
    }
    replay_done_cond_.notify_all();
    // Stay on the line, listening, until stopped.
    while (playing && line_.run_until(now_ms() + kCycleMs)) {
    }
  }
}

void GpsBoard::run_live() {
  int64_t first_second = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
  // The wall clock is read once; later sentence times come from counting cycles, while the pace
  // follows the platform clock.
  LiveCycle live(options_, first_second);
  double next_ms = now_ms();
  for (;;) {
    if (!line_.run_until(next_ms)) return;
    std::string bytes = live.next();
    last_report_ = live.last_report();
    line_.queue(bytes);
    {
      std::lock_guard lock(mutex_);
      ++counters_.cycles;
      counters_.bytes_sent = line_.bytes_sent();
      counters_.bytes_dropped = line_.bytes_dropped();
    }
    // Steps from the planned time rather than from the current one, so a late cycle does not delay
    // those after it.
    next_ms += kCycleMs;
  }
}

// At recorded pace the first fix time is tied to the current clock, and each change of fix time
// moves the due time on by the gap. Lines with the same fix time, or none, follow without a wait.
// The state is local, so a looped pass ties itself to the clock afresh.
bool GpsBoard::run_replay_once() {
  bool have_fix = false;
  double fix_s = 0;
  double fix_at_ms = 0;
  for (const LogLine& l : log_) {
    if (options_.recorded_pace && l.fix_time_s) {
      if (!have_fix) {
        have_fix = true;
        fix_s = *l.fix_time_s;
        fix_at_ms = now_ms();
      } else if (*l.fix_time_s != fix_s) {
        double gap_s = *l.fix_time_s - fix_s;
        // Midnight: from 86399 to 0 the gap is -86399 + 86400 = 1 s. A step back of 5 s becomes
        // 86395, exceeds the limit below and is taken as 1 s.
        if (gap_s < 0) gap_s += kSecondsPerDay;
        if (gap_s <= 0 || gap_s > kMaxFixGapS) gap_s = 1;
        fix_s = *l.fix_time_s;
        fix_at_ms += gap_s * 1000;
        if (!line_.run_until(fix_at_ms)) return false;
      }
    }
    line_.queue(l.bytes);
    if (!line_.drain()) return false;
  }
  std::lock_guard lock(mutex_);
  counters_.bytes_sent = line_.bytes_sent();
  counters_.bytes_dropped = line_.bytes_dropped();
  return true;
}

}  // namespace sim::gps
