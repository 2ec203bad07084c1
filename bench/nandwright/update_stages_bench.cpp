// Times the stages of a full-size update: extraction, block tests, programming with
// read-back, the boot slot marker, the application copy; and the peak memory.
//   update_stages_bench PACKAGE [SPEED]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce_file.h"
#include "nand_bus_attach.h"
#include "nand_driver.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kSampleBlocks = 32;
constexpr DWORD kSampleFirstBlock = 700;  // far from every region the update writes

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKAGE [SPEED]\n", argv[0]);
    return 2;
  }
  double speed = argc > 2 ? std::atof(argv[2]) : 1000;
  char pattern[] = "/tmp/update-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  fs::path dir = pattern;
  auto profile = plat::DeviceProfile::open(dir / "device", nullptr);
  plat::profile::set(profile);
  fs::create_directories(profile->fs_root() / "SD Card");
  fs::copy_file(argv[1], profile->fs_root() / "SD Card" / "KXMT50FWDATA.FWD");
  plat::debug_log::set_quiet(true);
  plat::clock::set_speed(speed);
  sim::nand::attach_to_bus(profile);

  auto* screen = new CCeUnzipDialog();
  CCeFile package;
  package.Open(kPackagePath, u"rb");
  package.Read(&screen->packageHeader, sizeof screen->packageHeader, 1);
  package.Close();
  screen->updateFlags = UPDATE_OS | UPDATE_APP;
  screen->progressEnd = 20;

  auto t = Clock::now();
  DWORD flags = 0;
  int extracted = ExtractOsImages(screen, &flags);
  double extraction = ms_since(t);

  auto chip = sim::nand::attached_chip();
  t = Clock::now();
  int programmed = extracted ? ProgramOsImages(screen, flags) : 0;
  double programming = ms_since(t);
  auto erases = chip ? chip->counters().block_erases : 0;

  // One block test costs the same wherever it runs: time a sample on blocks the update
  // does not use, then split the programming time by the number of tests it ran.
  t = Clock::now();
  for (int i = 0; i < kSampleBlocks; ++i) TestBlock(screen, kSampleFirstBlock + i, 64, 2048);
  double per_test = ms_since(t) / kSampleBlocks;
  // Each test erases three times; block 0 and the marker search add a few erases of their own.
  double tests = per_test * static_cast<double>(erases) / 3.0;

  t = Clock::now();
  WriteBootSlotMarker(screen, "1st", osImageChecksum);
  double marker = ms_since(t);

  t = Clock::now();
  int copied = UpdateApplicationData(screen);
  double application = ms_since(t);

  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("full-size update at clock speed %g (package %.1f MiB)\n", speed,
              static_cast<double>(fs::file_size(argv[1])) / (1 << 20));
  std::printf("  extraction                 %9.1f ms%s\n", extraction, extracted ? "" : "  (FAILED)");
  std::printf("  block tests (estimated)    %9.1f ms  (%.2f ms a block)\n", tests, per_test);
  std::printf("  programming with read-back %9.1f ms%s\n", programming - tests, programmed ? "" : "  (FAILED)");
  std::printf("  boot slot marker           %9.1f ms\n", marker);
  std::printf("  application copy           %9.1f ms%s  (50 ms a file on the platform clock)\n", application,
              copied ? "" : "  (FAILED)");
  std::printf("  peak memory                %9.1f MiB  (the 132 MiB flash image of the simulated chip is mapped in)\n",
              static_cast<double>(usage.ru_maxrss) / 1024);
  if (chip) {
    const auto& c = chip->counters();
    std::printf("  chip: %llu reads, %llu programs, %llu erases; a real chip would take %.1f s\n",
                static_cast<unsigned long long>(c.page_reads), static_cast<unsigned long long>(c.page_programs),
                static_cast<unsigned long long>(c.block_erases), static_cast<double>(c.device_time_ns) / 1e9);
  }
  screen->Release();
  fs::remove_all(dir);
  return extracted && programmed && copied ? 0 : 1;
}
