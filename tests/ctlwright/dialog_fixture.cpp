/*
 * Runs the dialog program inside the test's process and feeds it steps from a timer. Run fills a
 * queue, starts the timer and enters the program's main function; its message loop then delivers
 * the ticks, and each tick takes one step until the queue is empty and the timer is stopped. The
 * steps act on whichever window is in the foreground. The queue, clock speed and ports are shared
 * by the process, so they are set up and cleared around each test.
 */
#include "dialog_fixture.h"

#include <zlib.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "ce_serial_profile.h"
#include "platform/sys/clock.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/gui.h"
#include "platform/sys/port_map.h"

namespace ctlwright_test {
namespace {

constexpr UINT kStepMs = 20;

// At file scope because a timer callback gets no pointer to data of its own.
std::deque<std::function<void()>> g_steps;

void CALLBACK NextStep(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_steps.empty()) {
    KillTimer(nullptr, id);
    return;
  }
  // The step leaves the queue before it runs, so a tick that arrives during the step cannot run it
  // a second time.
  auto step = std::move(g_steps.front());
  g_steps.pop_front();
  step();
}

}  // namespace

// The CRC starts at byte 32, behind the two fields written here, so it stays valid. The image must
// have at least 32 bytes.
std::vector<BYTE> Patched(std::vector<BYTE> image) {
  DWORD size = static_cast<DWORD>(image.size());
  uLong crc = crc32(crc32(0L, Z_NULL, 0), image.data() + 32, size - 32);
  for (int i = 0; i < 4; ++i) {
    image[8 + i] = static_cast<BYTE>(size >> (8 * i));
    image[12 + i] = static_cast<BYTE>(crc >> (8 * i));
  }
  return image;
}

void CtlwrightDialogTest::SetUp() {
  plat::debug_log::set_quiet(true);
  plat::comm::install();
  plat::clock::set_speed(kSpeed);
  g_steps.clear();
}

void CtlwrightDialogTest::TearDown() {
  // Steps left over hold references to the finished test's local variables and must not run later.
  g_steps.clear();
  sim::pmc::stop_pmc_on_port();
  plat::ports::clear();
  SetSerialProfile(kGpsprobeSerialProfile);
  plat::clock::reset();
  plat::debug_log::set_quiet(false);
}

void CtlwrightDialogTest::StartPmc(const sim::pmc::PmcOptions& options) {
  std::string error;
  ASSERT_TRUE(sim::pmc::start_pmc_on_port(3, options, &error)) << error;
}

// The same seed gives the same bytes, through a generator that relies on unsigned wrap-round. The
// top byte is used because the low bits of such a generator repeat after short periods. A size of
// 0 makes an empty file.
std::vector<BYTE> CtlwrightDialogTest::PutImage(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  profile_.write("SD Card/PMC_APP.bin", bytes);
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// A missing file gives an empty vector.
std::vector<BYTE> CtlwrightDialogTest::Received() const {
  std::ifstream in(profile_.root() / "sim" / "pmc-received.bin", std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

int CtlwrightDialogTest::Run(std::initializer_list<std::function<void()>> steps) {
  g_steps.assign(steps.begin(), steps.end());
  // With no window the system picks the timer's id, which NextStep gets as a parameter and uses to
  // stop it.
  SetTimer(nullptr, 0, kStepMs, NextStep);
  // Returns only when the program has ended, so steps may refer to the caller's local variables.
  return AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, 0);
}

HWND CtlwrightDialogTest::Dialog() { return GetForegroundWindow(); }

// Taps the middle of the control on the screen, as a user would, so a disabled button gets the tap
// and has to ignore it.
void CtlwrightDialogTest::Press(int id) {
  RECT r;
  GetWindowRect(GetDlgItem(Dialog(), id), &r);
  plat::gui::tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::u16string CtlwrightDialogTest::Text(int id) { return plat::gui::window_text(GetDlgItem(Dialog(), id)); }

bool CtlwrightDialogTest::Enabled(int id) { return IsWindowEnabled(GetDlgItem(Dialog(), id)) != FALSE; }

bool CtlwrightDialogTest::WaitForLog(const std::u16string& text) {
  // Measured on the real clock, so the sped-up platform clock does not shorten the guard.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LogText() != text) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

std::u16string CtlwrightDialogTest::LogText() {
  // Looks through all top-level windows for the log control, so it does not depend on which one is
  // in the foreground.
  for (HWND w : plat::gui::top_level_windows())
    if (HWND log = GetDlgItem(w, IDC_EDIT_LOG)) return plat::gui::window_text(log);
  return u"";
}

}  // namespace ctlwright_test
