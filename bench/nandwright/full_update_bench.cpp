// A full update of a package onto a fresh simulated device, beside its floor, in one run:
//   - the update's host CPU time (the worker's whole run; the platform clock's waits sleep
//     and cost no CPU) against the floor: inflate and CRC-check every entry of both archives
//     once, and write every page that the update programmed once into a file of the flash
//     image's size;
//   - the update's peak memory without the chip's mapped flash image against the largest
//     archive + 16 MiB.
//   full_update_bench PACKAGE [SPEED [KEYRING]]   (bench/nandwright/run.sh makes a full-size package;
//   with KEYRING the device has it as \Windows\fwkeyring.pem and checks the package's signature)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "nand_bus_attach.h"
#include "nand_geometry.h"
#include "package_header.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "raw_inflate.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

namespace fs = std::filesystem;
constexpr double kMiB = 1 << 20;
constexpr double kMemoryAllowanceMiB = 16;
constexpr double kCpuGoal = 3.0;
constexpr auto kSampleEvery = std::chrono::milliseconds(2);

double ProcessCpuMs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Fields of /proc/self/status in KiB (VmHWM, RssAnon, RssFile, RssShmem, ...).
double StatusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::atof(line.c_str() + field.size() + 1);
  return 0;
}

// Resident KiB of the mappings of `path` (the flash image).
double MappedKiB(const fs::path& path) {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inside = false;
  double kib = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
      inside = line.size() >= path.string().size() &&
               line.compare(line.size() - path.string().size(), std::string::npos, path.string()) == 0;
    } else if (inside && line.compare(0, 4, "Rss:") == 0) {
      kib += std::atof(line.c_str() + 4);
    }
  }
  return kib;
}

// Samples the process's anonymous and shared memory while the update runs: the memory the
// update holds itself (file-backed pages other than the image are the program's code).
class MemorySampler {
 public:
  MemorySampler() : thread_([this] { Run(); }) {}
  ~MemorySampler() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }
  double PeakKiB() const { return peak_; }
  double CpuMs() const { return cpu_ms_; }

 private:
  void Run() {
    while (!stop_) {
      Sample();
      std::this_thread::sleep_for(kSampleEvery);
    }
    Sample();
    cpu_ms_ = ThreadCpuMs();
  }
  void Sample() { peak_ = std::max(peak_.load(), StatusKiB("RssAnon") + StatusKiB("RssShmem")); }

  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::atomic<double> cpu_ms_{0};
  std::thread thread_;
};

std::vector<BYTE> ReadRange(const char* path, ULONGLONG offset, ULONGLONG size) {
  std::vector<BYTE> bytes(size);
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) bytes.clear();
  return bytes;
}

// Writes `pages` pages of the chip's size once each into a new file of the image's size.
double WritePagesMs(const fs::path& file, uint64_t pages) {
  std::vector<BYTE> page(sim::nand::kPageBytes, 0x5A);
  double start = ProcessCpuMs();
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(sim::nand::kImageBytes)) != 0) return -1;
  bool ok = true;
  for (uint64_t p = 0; ok && p < pages; ++p) {
    off_t at = static_cast<off_t>((p % sim::nand::kPages) * sim::nand::kPageBytes);
    ok = pwrite(fd, page.data(), page.size(), at) == static_cast<ssize_t>(page.size());
  }
  close(fd);
  return ok ? ProcessCpuMs() - start : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKAGE [SPEED]\n", argv[0]);
    return 2;
  }
  const char* package = argv[1];
  double speed = argc > 2 ? std::atof(argv[2]) : 1000;
  PackageHeader header{};
  {
    std::ifstream in(package, std::ios::binary);
    in.read(reinterpret_cast<char*>(&header), sizeof header);
    if (!in) {
      std::fprintf(stderr, "%s: no package header\n", package);
      return 1;
    }
  }
  char pattern[] = "/tmp/full-update-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  fs::path dir = pattern;
  auto profile = plat::DeviceProfile::open(dir / "device", nullptr);
  plat::profile::set(profile);
  fs::create_directories(profile->fs_root() / "SD Card");
  fs::copy_file(package, profile->fs_root() / "SD Card" / "KXMT50FWDATA.FWD");
  if (argc > 3) {
    fs::create_directories(profile->fs_root() / "Windows");
    fs::copy_file(argv[3], profile->fs_root() / "Windows" / "fwkeyring.pem");
  }
  plat::debug_log::set_quiet(true);
  plat::clock::set_speed(speed);
  sim::nand::attach_to_bus(profile);

  auto* screen = new CCeUnzipDialog();
  screen->packageHeader = header;
  screen->updateFlags = (header.osSize > kEmptyArchiveSize ? UPDATE_OS : 0) |
                        (header.appSize > kEmptyArchiveSize ? UPDATE_APP : 0);
  screen->progressEnd = 20;

  // The update, as the worker runs it.
  MemorySampler sampler;
  auto wall_start = std::chrono::steady_clock::now();
  double cpu_start = ProcessCpuMs();
  screen->AddRef();  // the worker releases its reference
  UpdateWorker(screen);
  double update_cpu = ProcessCpuMs() - cpu_start;
  double update_wall =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
  sampler.Stop();
  update_cpu -= sampler.CpuMs();
  bool updated = screen->updateResult.load() != 0;
  screen->Release();
  double hwm_mib = StatusKiB("VmHWM") / 1024;
  double image_mib = MappedKiB(profile->nand_image()) / 1024;
  double file_mib = StatusKiB("RssFile") / 1024 - image_mib;  // the program's own code and data
  double peak_mib = sampler.PeakKiB() / 1024 + file_mib;
  auto chip = sim::nand::attached_chip();
  uint64_t programs = chip ? chip->counters().page_programs : 0;
  sim::nand::detach_from_bus();
  chip.reset();

  // The floor.
  std::vector<BYTE> os = ReadRange(package, header.osOffset, header.osSize);
  std::vector<BYTE> app = ReadRange(package, header.appOffset, header.appSize);
  bench::RawInflateTotals inflated;
  double inflate_start = ProcessCpuMs();
  bool inflate_ok = bench::InflateAll(os, &inflated) && bench::InflateAll(app, &inflated);
  double inflate_ms = ProcessCpuMs() - inflate_start;
  double pages_ms = WritePagesMs(dir / "pages.img", programs);
  double floor_ms = inflate_ms + pages_ms;
  double largest_mib = static_cast<double>(std::max(header.osSize, header.appSize)) / kMiB;
  double memory_goal = largest_mib + kMemoryAllowanceMiB;

  std::printf("full update at clock speed %g: package %.1f MiB, %llu entries, %llu pages programmed\n", speed,
              static_cast<double>(fs::file_size(package)) / kMiB,
              static_cast<unsigned long long>(inflated.entries), static_cast<unsigned long long>(programs));
  std::printf("  update            %8.1f ms CPU  (%.1f ms wall)%s\n", update_cpu, update_wall,
              updated ? "" : "  (FAILED)");
  std::printf("  floor             %8.1f ms CPU  (inflate + CRC %.1f ms of %.1f MiB, %llu pages written %.1f ms)%s\n",
              floor_ms, inflate_ms, static_cast<double>(inflated.bytes) / kMiB,
              static_cast<unsigned long long>(programs), pages_ms, inflate_ok && pages_ms >= 0 ? "" : "  (FAILED)");
  std::printf("  cpu ratio         %8.2f x  (goal at most %.1f x)\n", update_cpu / floor_ms, kCpuGoal);
  std::printf("  peak memory       %8.1f MiB without the flash image (%.1f MiB resident of it; peak RSS %.1f MiB)\n",
              peak_mib, image_mib, hwm_mib);
  std::printf("  memory ratio      %8.2f    (largest archive %.1f MiB + %.0f MiB = %.1f MiB allowed)\n",
              peak_mib / memory_goal, largest_mib, kMemoryAllowanceMiB, memory_goal);
  fs::remove_all(dir);
  return updated && inflate_ok ? 0 : 1;
}
