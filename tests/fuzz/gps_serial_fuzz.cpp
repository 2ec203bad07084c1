// Received bytes through the GPS test program's serial path: the link's receive step puts
// each pass into the ring under the ring lock (or drops it when it does not fit), the window
// takes the bytes out on WM_SERIAL_RX, splits sentences, shows them in the sentence view,
// decodes them, draws the status lines, and paints satellites and signal bars. The link is
// open on a pty as after Connect; the passes come in a fixed pattern of sizes.
//
// The platform clock runs 10^6 times as fast as real time, so the window's one-second status
// request timer is due whenever the loop asks for a message: one request an input is sent
// (the link's transmit path stays covered), and the loop ends at the next timer message
// instead of writing a request to the pty for each of its 1000 turns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_profile.h"
#include "gps_window.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/port_map.h"
#include "pty_pair.h"

namespace {

constexpr LONG kPassSizes[] = {1, 7, 64, 500, 4095, 4096, 3};
constexpr int kPasses = sizeof kPassSizes / sizeof kPassSizes[0];

struct Program {
  Program() {
    fuzz_support::quiet_fast_platform();
    fuzz_support::FuzzProfile::get();
    std::string error;
    pty = sim::gps::PtyPair::open(&error);
    if (!pty) {
      std::fprintf(stderr, "pty: %s\n", error.c_str());
      std::abort();
    }
    plat::comm::install();
    plat::ports::set(3, pty->slave_path());
    window = new CCeGpsWindow();
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = CCeGpsWindow::WindowProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kGpsAppName;
    RegisterClassW(&wc);
    if (!window->Create(nullptr)) std::abort();
    window->OnConnect();
    if (!window->link || !window->link->IsOpen()) std::abort();
  }
  std::unique_ptr<sim::gps::PtyPair> pty;
  CCeGpsWindow* window;
};

Program* program;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  program = new Program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCeGpsWindow* w = program->window;
  // The state a fresh connection starts from.
  w->link->GetRingBuffer()->Reset();
  w->splitter = SentenceSplitter();
  w->readings = GpsReadings{};
  SetWindowTextW(w->nmeaView, u"");

  size_t pos = 0;
  for (int pass = 0; pos < size; ++pass) {
    LONG n = kPassSizes[pass % kPasses];
    if (static_cast<size_t>(n) > size - pos) n = static_cast<LONG>(size - pos);
    w->link->StoreReceived(data + pos, n);
    pos += static_cast<size_t>(n);
    // Now and then two passes arrive before the window gets to the ring.
    if (pass % 3 != 1 || pos == size) SendMessageW(w->window, WM_SERIAL_RX, 0, 0);
  }
  // The window's own loop: the paint the decoded values asked for (satellites, signal
  // bars), and whatever else is queued, so that the next input starts with an empty queue.
  MSG msg;
  int timers = 0;
  for (int n = 0; n < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (msg.message == WM_TIMER && timers++ > 0) break;
    DispatchMessageW(&msg);
  }
  return 0;
}
