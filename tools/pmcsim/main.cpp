// pmcsim: the simulated power-management controller on a pty or on a serial device, so
// that the controller downloader on another machine, or a real device, can be tried
// against it.
//
//   pmcsim --pty                       prints the pty's device path, then serves it
//   pmcsim --device /dev/ttyUSB0       serves a serial line
//   ... --out FILE                     where received images go
//   ... --silent-syncs N --silent-block K --wrong-ack-block K --slow-ack-block K
//       --slow-ack-ms MS --version-length N    faults
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/sys/clock.h"
#include "platform/sys/command_line.h"
#include "platform/sys/whole_file.h"
#include "pmc_wire.h"
#include "pty_pair.h"
#include "stop_signals.h"
#include "serial_device.h"
#include "simulated_pmc.h"

namespace {

// Returns the exit status, so that main can report and leave in one statement. Messages go to
// stderr because stdout is kept for the pty's path.
int fail(const std::string& message) {
  std::fprintf(stderr, "pmcsim: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto app_holder = plat::cli::make_app("pmcsim", plat::cli::kToolsVersion, "Simulated power-management controller on a pty or a serial line");
  CLI::App& app = *app_holder;
  bool use_pty = false;
  std::string device;
  sim::pmc::PmcOptions options;
  // Set before the option is added, because capture_default_str copies the value into the help
  // text at that moment. The path is relative to the working directory.
  options.received_path = "device/sim/pmc-received.bin";
  // An alias into options: the fault options write straight into the structure that is later
  // passed to the PMC.
  sim::pmc::PmcFaults& faults = options.faults;
  double speed = 1;
  auto* pty_option = app.add_flag("--pty", use_pty, "offer the PMC on a new pty and print its device path");
  auto* device_option = app.add_option("--device", device, "serve this serial device (e.g. /dev/ttyUSB0)");
  // This rejects both options together; the case of neither is caught after parsing.
  pty_option->excludes(device_option);
  app.add_option("--out", options.received_path, "file each received image is written to")
      ->capture_default_str();
  app.add_option("--version-text", options.version, "the 8 characters of the version reply")
      ->capture_default_str();
  app.add_option("--speed", speed, "platform clock speed factor")->check(plat::cli::positive_number());
  app.add_option("--silent-syncs", faults.unanswered_syncs, "leave this many sync frames unanswered (0: none)");
  // Writes the same field as --silent-syncs, with kEvery in place of a count, so only one of the
  // two options can take effect.
  app.add_flag_callback("--no-sync", [&] { faults.unanswered_syncs = sim::pmc::kEvery; }, "answer no sync frame");
  app.add_option("--silent-block", faults.silent_block, "leave block K (from 1) of each image unanswered (0: none)");
  app.add_option("--wrong-ack-block", faults.wrong_ack_block, "answer block K with a wrong byte (0: none)");
  app.add_option("--slow-ack-block", faults.slow_ack_block, "answer block K late (0: none)");
  app.add_flag_callback("--slow-acks", [&] { faults.slow_ack_block = sim::pmc::kEvery; }, "answer every block late");
  app.add_option("--slow-ack-ms", faults.slow_ack_ms, "how late a slow answer comes (platform ms)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--version-length", faults.version_length, "send only this many version bytes")
      ->check(CLI::Range(0, 8));
  app.footer("Exit status: 0 after Ctrl-C, 1 when the line cannot be served or a received image could not\n"
             "be written (a full disk, a file size limit), 2 usage error (an --out that cannot be written\n"
             "included).");
  if (int status = plat::cli::parse_or_exit(app, argc, argv); status >= 0) return status;
  if (!use_pty && device.empty()) return plat::cli::usage_error("pmcsim", "give --pty or --device PATH");
  // Checked now, not when the controller sends its last block (its folder is made then).
  if (std::string problem = plat::whole_file::output_problem(options.received_path, true); !problem.empty())
    return plat::cli::usage_error("pmcsim", "--out: " + problem);
  // Set before the PMC starts, so that its whole run uses the chosen clock speed.
  plat::clock::set_speed(speed);

  sim::StopSignals stop;  // before the PMC's thread starts

  std::string error;
  std::unique_ptr<sim::gps::PtyPair> pty;
  std::unique_ptr<sim::pmc::PmcLine> line;
  // Stays -1 in pty mode, which is how the end of main knows that there is no descriptor to close.
  int fd = -1;
  if (use_pty) {
    pty = sim::gps::PtyPair::open(&error);
    if (!pty) return fail(error);
    // The line works on the master side that pty provides, so pty must stay alive for as long as
    // the PMC runs. It is released only when main returns.
    line = sim::pmc::PmcLine::on_pty(pty->master(), pty->slave_path(), &error);
    if (!line) return fail(error);
  } else {
    fd = sim::gps::open_serial_device(device, sim::pmc::kApplicationBaud, &error);
    if (fd < 0) return fail(error);
    line = sim::pmc::PmcLine::on_device(fd);
  }
  // The line moves into the PMC here and must not be used afterwards.
  auto pmc = sim::pmc::SimulatedPmc::start(std::move(line), options);
  if (pty) std::printf("%s\n", pty->slave_path().c_str());
  // When stdout is a pipe its output is buffered, and the program now waits for a signal. Without
  // the flush, a script reading the path would wait as long.
  std::fflush(stdout);
  std::fprintf(stderr, "pmcsim: on %s, images to %s; stop with Ctrl-C\n",
               pty ? pty->slave_path().c_str() : device.c_str(), options.received_path.string().c_str());

  stop.wait();
  // Taken before the reset below, which destroys the object it comes from.
  const sim::pmc::PmcStatus status = pmc->status();
  // The PMC goes before the descriptor it serves is closed. In the other order it could still use
  // a closed descriptor, or one whose number had been given to another file.
  pmc.reset();
  if (fd >= 0) ::close(fd);
  // The two counters are separate, so their sum is the total: 3 images received and 1 unwritten
  // are reported as "1 of 4". One failed write is enough for exit status 1, even if later images
  // were written.
  if (status.images_unwritten > 0)
    return fail(status.last_write_error + " (" + std::to_string(status.images_unwritten) + " of " +
                std::to_string(status.images_received + status.images_unwritten) + " received images not written)");
  return 0;
}
