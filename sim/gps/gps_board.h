// The simulated GPS receiver and sensor board on the device side of a serial line: the
// receiver's 1 Hz cycle with the board's sensor sentence, answers to the status request, or
// the replay of an NMEA log.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board_line.h"
#include "nmea_log.h"
#include "sensor_model.h"
#include "status_requests.h"

namespace sim::gps {

struct BoardOptions {
  unsigned baud = 9600;
  std::string replay;         // NMEA log to play instead of the live cycle
  bool recorded_pace = true;  // replay: keep the time between fixes; false: as fast as the line allows
  bool loop = false;          // replay: start again at the end
  uint32_t seed = 1;
  double latitude_deg = 37.5665;
  double longitude_deg = 126.9780;
  double fix_after_s = 0;      // live: no fix (still searching) before this many seconds
  std::vector<int> weak_prns;  // live: satellites heard only weakly
  int weak_snr = 20;           // live: their SNR, dB-Hz
};

struct BoardCounters {
  uint64_t cycles = 0;        // live seconds sent
  uint64_t requests = 0;      // status requests with a right checksum
  uint64_t bad_requests = 0;  // status requests whose checksum is wrong
  uint64_t answers = 0;
  uint64_t bytes_sent = 0;
  uint64_t bytes_dropped = 0;
  bool replay_done = false;
};

class GpsBoard {
 public:
  // Runs the board on its own thread on the device end `fd` (non-blocking, not owned, kept
  // open until the board is stopped). Null with `error` when the replay log cannot be read.
  static std::unique_ptr<GpsBoard> start(int fd, const BoardOptions& options, std::string* error);
  // Stops the board and waits for its thread.
  ~GpsBoard();
  GpsBoard(const GpsBoard&) = delete;
  GpsBoard& operator=(const GpsBoard&) = delete;

  void stop();
  BoardCounters counters() const;
  // The status requests seen so far (tests).
  std::vector<StatusRequest> requests() const;
  // Waits up to `timeout_ms` of platform time until the replay has played to its end.
  bool wait_replay_done(double timeout_ms);

 private:
  GpsBoard(int fd, const BoardOptions& options, std::vector<LogLine> log);
  void run();
  void run_live();
  bool run_replay_once();
  void on_receive(std::string_view bytes);

  BoardOptions options_;
  std::vector<LogLine> log_;
  BoardLine line_;
  StatusRequestReader reader_;
  SensorReport last_report_{};
  bool answering_ = false;

  mutable std::mutex mutex_;
  std::condition_variable replay_done_cond_;
  BoardCounters counters_;
  std::vector<StatusRequest> requests_;
  std::thread thread_;
};

}  // namespace sim::gps
