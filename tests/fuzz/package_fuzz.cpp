// Any bytes as the firmware package on the SD card of a fresh device: the whole check and
// update in process, as the update screen runs them (CheckPackage, then the worker thread:
// header, both archive sections, OS-image extraction and programming on the simulated chip,
// the boot slot marker, the application data copy). The next start of the updater reads the
// text resources the package may have installed. Every input starts from the same state:
// erased flash, empty flash folder, the package alone on the card.
//
// Programming a region always writes its whole nominal length (the NK slot 18 MiB), which on
// the register-level chip model under the sanitizers takes far longer than one input may.
// So the chip loses power after kFlashOperations erases and programs: the programming then
// fails as on a power cut, and every input stays within its time.
#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "flash_reset.h"
#include "fuzz_profile.h"
#include "platform/sys/kernel_object.h"
#include "platform/sys/process.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

// Tells the target when the screen has been deleted, by whichever thread let go last: only
// then is the worker done with it.
std::mutex deletedMutex;
std::condition_variable deletedSignal;
int screensDeleted = 0;

class FuzzScreen : public CCeUnzipDialog {
 public:
  static void operator delete(void* p) {
    ::operator delete(p);
    std::lock_guard<std::mutex> lock(deletedMutex);
    ++screensDeleted;
    deletedSignal.notify_all();
  }
};

// Lets go of the owner's reference and waits until the screen is gone.
void ReleaseAndWait(FuzzScreen* screen) {
  std::unique_lock<std::mutex> lock(deletedMutex);
  int before = screensDeleted;
  lock.unlock();
  screen->Release();
  lock.lock();
  deletedSignal.wait(lock, [&] { return screensDeleted != before; });
}

constexpr int kFlashOperations = 250;

fuzz_support::FuzzProfile& WithFaults(fuzz_support::FuzzProfile& profile) {
  std::string faults = "power_cut " + std::to_string(kFlashOperations) + "\n";
  std::FILE* f = std::fopen(profile.profile()->nand_faults().c_str(), "w");
  if (!f || std::fputs(faults.c_str(), f) < 0 || std::fclose(f) != 0) std::abort();
  return profile;
}

struct Device {
  Device() : profile(WithFaults(fuzz_support::FuzzProfile::get())), flash(profile.profile()) {
    if (!profile.reset_fs({"NAND Flash", "SD Card"})) std::abort();
    fuzz_support::quiet_fast_platform();
    // A power cut ends no input: the chip just stops answering.
    plat::process::set_exit_handler([](int, const std::string&) {});
  }
  fuzz_support::FuzzProfile& profile;
  fuzz_support::FlashReset flash;
};

Device* device;

// The process's open descriptors (the one that lists them not counted).
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (!d) std::abort();
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
  fds.erase(dirfd(d));
  closedir(d);
  return fds;
}

// The process's threads, as the kernel lists them: a thread leaves the list only once its
// thread-local objects are gone.
size_t Threads() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) std::abort();
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// Waits until the threads the input started have ended: the worker lets go of the screen
// before its own end, and until then its cached route still holds the chip open and its
// last frees are still to come. A thread a sanitizer runtime starts for itself stays: past
// kThreadPatience the input goes on (the checks of handles and files then judge it).
constexpr auto kThreadPatience = std::chrono::milliseconds(250);

void WaitForThreads(size_t threads) {
  const auto giveUp = std::chrono::steady_clock::now() + kThreadPatience;
  while (Threads() > threads && std::chrono::steady_clock::now() < giveUp) sched_yield();
}

// The file an open descriptor refers to.
std::string OpenFile(int fd) {
  char target[512] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  if (readlink(link.c_str(), target, sizeof target - 1) < 0) return link;
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  device = new Device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  workerThread.store(nullptr);
  lastProgress.store(0);
  osImageChecksum = 0;
  size_t handles = plat::handles::count();
  const std::set<int> descriptors = OpenDescriptors();
  const size_t threads = Threads();
  device->profile.write("SD Card/KXMT50FWDATA.FWD", data, size);

  auto* screen = new FuzzScreen();
  screen->CheckPackage();
  ReleaseAndWait(screen);
  // The next start: the texts from what the update left in \NAND Flash\KR.
  ReleaseAndWait(new FuzzScreen());
  WaitForThreads(threads);

  if (plat::handles::count() != handles) {
    std::fprintf(stderr, "package_fuzz: %zu handles open after the update, %zu before\n",
                 plat::handles::count(), handles);
    std::abort();
  }
  // Put back at the end, not at the start of the next input: what this input allocated for
  // its chip and files is let go within it, so libFuzzer's malloc/free count does not take
  // it for a leak and run the input again.
  if (!device->profile.reset_fs({"NAND Flash", "SD Card"})) std::abort();
  device->flash.reset();
  for (int fd : OpenDescriptors()) {
    if (descriptors.count(fd)) continue;
    std::fprintf(stderr, "package_fuzz: %s is left open after the update\n", OpenFile(fd).c_str());
    std::abort();
  }
  return 0;
}
