// A program that returns from main with its link open, the reader thread waiting for the next
// byte, as a program does that ends without Disconnect. Bytes then arrive after the static
// objects of the process are destroyed, and the reader handles them: every platform call it
// makes (the port, the ring lock, the post to its owner) must still find what it reaches.
// Exit status 0 when the reader took both passes; 1 when the link did not open; 3 when the
// reader did not take the bytes within kPatience.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "ce_serial.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/port_map.h"
#include "pty_pair.h"
#include "temp_profile.h"

namespace {

constexpr char kSentence[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
constexpr WCHAR kOwnerClass[] = u"ExitWithOpenLinkOwner";
// A guard against a hang only: each wait ends as soon as the reader has taken the bytes.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr int kNotRead = 3;

// Plain descriptors: they outlive every static object.
int g_master = -1;
int g_slave = -1;
bool g_received = false;
// The peer's pty and the link, which the program never releases.
sim::gps::PtyPair* g_pty = nullptr;
CCeSerial* g_link = nullptr;

bool Queued() {
  int queued = 0;
  return ioctl(g_slave, FIONREAD, &queued) != 0 || queued > 0;
}

// Sends one sentence and waits until the reader has read it out of the line.
bool Feed() {
  if (::write(g_master, kSentence, sizeof kSentence - 1) != static_cast<ssize_t>(sizeof kSentence - 1)) return false;
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (Queued()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Registered before any platform state is made, so it runs after all of it was destroyed.
// The second pass is read only after the reader stored and posted the first.
void FeedAfterTheStatics() {
  for (int pass = 0; pass < 2; ++pass) {
    if (!Feed()) {
      std::fprintf(stderr, "exit_with_open_link: the reader did not take pass %d\n", pass + 1);
      std::fflush(stderr);
      std::_Exit(kNotRead);
    }
  }
}

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SERIAL_RX) {
    g_received = true;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
  std::atexit(FeedAfterTheStatics);
  testing_support::TempProfile profile;
  std::string error;
  // The pty stays open to the end: the program's peer is still there.
  g_pty = sim::gps::PtyPair::open(&error).release();
  if (!g_pty) {
    std::fprintf(stderr, "exit_with_open_link: pty: %s\n", error.c_str());
    return 1;
  }
  g_master = g_pty->master();
  g_slave = ::open(g_pty->slave_path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);  // to see the line's queue
  plat::comm::install();
  plat::ports::set(3, g_pty->slave_path());

  WNDCLASSW wc = {};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = kOwnerClass;
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, kOwnerClass, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_link = new CCeSerial(owner);
  if (!owner || !g_link->Open(3, 9600, 0, 8, 0, 0)) {
    std::fprintf(stderr, "exit_with_open_link: the link did not open\n");
    return 1;
  }
  // One pass through the owner first: the reader runs its loop.
  if (!Feed()) return kNotRead;
  auto give_up = std::chrono::steady_clock::now() + kPatience;
  MSG msg;
  while (!g_received && std::chrono::steady_clock::now() < give_up) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return g_received ? 0 : kNotRead;
}
