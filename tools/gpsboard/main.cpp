// gpsboard: the simulated GPS receiver and sensor board on a pty or on a serial device, so
// that the GPS test program on another machine, or a real device, can be tested against it.
//
//   gpsboard --pty                       prints the pty's device path, then serves it
//   gpsboard --device /dev/ttyUSB0       serves a serial line
//   ... --replay FILE [--fast] [--loop]  plays an NMEA log instead of the live cycle
//   gpsboard --write-log FILE [--seconds N]  writes N seconds of the live cycle to a file
//   ... --fix-after S --weak-prn 7,9 [--weak-snr DB]  a receiver that fixes late, hears some weakly
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "gps_board.h"
#include "live_cycle.h"
#include "nmea_log.h"
#include "platform/sys/clock.h"
#include "platform/sys/command_line.h"
#include "pty_pair.h"
#include "stop_signals.h"
#include "serial_device.h"

namespace {

// FILE is an NMEA log that can be read: a picture or an archive is refused before the line is offered.
CLI::Validator nmea_log() {
  return CLI::Validator(
      [](std::string& path) {
        std::vector<sim::gps::LogLine> lines;
        std::string error;
        return sim::gps::read_nmea_log(path, &lines, &error) ? std::string() : error;
      },
      "");
}

int fail(const std::string& message) {
  std::fprintf(stderr, "gpsboard: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto app_holder = plat::cli::make_app("gpsboard", plat::cli::kToolsVersion, "Simulated GPS receiver and sensor board on a pty or a serial line");
  CLI::App& app = *app_holder;
  bool use_pty = false;
  std::string device;
  sim::gps::BoardOptions options;
  bool fast = false;
  double speed = 1;
  auto* pty_option = app.add_flag("--pty", use_pty, "offer the board on a new pty and print its device path");
  auto* device_option = app.add_option("--device", device, "serve this serial device (e.g. /dev/ttyUSB0)");
  pty_option->excludes(device_option);
  std::string write_log;
  int seconds = 600;
  auto* write_option = app.add_option("--write-log", write_log,
                                      "write the live cycle to this file, as gpsprobe logs it, instead of serving a line")
                          ->check(plat::cli::writable_file());
  write_option->excludes(pty_option)->excludes(device_option);
  app.add_option("--seconds", seconds, "seconds of the live cycle that --write-log writes")
      ->check(CLI::Range(1, 864000))
      ->capture_default_str();
  app.add_option("--fix-after", options.fix_after_s,
                 "live: no fix before this many seconds (GGA quality 0, RMC status V, no satellite tracked)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--weak-prn", options.weak_prns, "live: satellites heard only weakly, e.g. 7,9")
      ->delimiter(',')
      ->check(CLI::Range(1, 99));
  app.add_option("--weak-snr", options.weak_snr, "live: the SNR of the weak satellites, dB-Hz")
      ->check(CLI::Range(1, 99))
      ->capture_default_str();
  app.add_option("--baud", options.baud, "line speed the sentences are paced at")->check(CLI::Range(300u, 921600u));
  app.add_option("--replay", options.replay, "play this NMEA log instead of the live cycle")->check(CLI::ExistingFile)->check(nmea_log());
  app.add_flag("--fast", fast, "replay as fast as the line allows instead of at the recorded pace");
  app.add_flag("--loop", options.loop, "replay the log again and again");
  app.add_option("--seed", options.seed, "seed of the simulated noise");
  app.add_option("--speed", speed, "platform clock speed factor")->check(plat::cli::positive_number());
  app.footer("Exit status: 0 after Ctrl-C or a written log, 1 when the line cannot be served or the log\n"
             "cannot be written, 2 usage error.");
  if (int status = plat::cli::parse_or_exit(app, argc, argv); status >= 0) return status;
  if (!write_log.empty()) {
    if (!options.replay.empty())
      return plat::cli::usage_error("gpsboard", "--write-log writes the live cycle; it does not take --replay");
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    std::string error;
    if (!sim::gps::write_live_log(write_log, seconds, options, now, &error)) return fail(error);
    std::fprintf(stderr, "gpsboard: %d seconds of the live cycle written to %s\n", seconds, write_log.c_str());
    return 0;
  }
  if (!use_pty && device.empty())
    return plat::cli::usage_error("gpsboard", "give --pty or --device PATH (or --write-log FILE)");
  options.recorded_pace = !fast;
  plat::clock::set_speed(speed);

  sim::StopSignals stop;  // before the board's thread starts

  std::string error;
  std::unique_ptr<sim::gps::PtyPair> pty;
  int fd = -1;
  if (use_pty) {
    pty = sim::gps::PtyPair::open(&error);
    if (!pty) return fail(error);
    fd = pty->master();
  } else {
    fd = sim::gps::open_serial_device(device, options.baud, &error);
    if (fd < 0) return fail(error);
  }
  auto board = sim::gps::GpsBoard::start(fd, options, &error);
  if (!board) return fail(error);
  if (pty) std::printf("%s\n", pty->slave_path().c_str());
  std::fflush(stdout);
  std::fprintf(stderr, "gpsboard: %s on %s at %u baud; stop with Ctrl-C\n",
               options.replay.empty() ? "live cycle" : ("replay of " + options.replay).c_str(),
               pty ? pty->slave_path().c_str() : device.c_str(), options.baud);

  stop.wait();
  board.reset();
  if (!pty) ::close(fd);
  return 0;
}
