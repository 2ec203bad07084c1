// The downloader's application and dialog run in the test's process on a fresh window
// system, with the simulated PMC behind COM3 and the platform clock sped up. Steps run one
// after the other inside the dialog's loop, each once the handler before it has returned.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ctlwright_app.h"
#include "gui_test.h"
#include "pmc_on_port.h"
#include "resource.h"
#include "temp_profile.h"

namespace ctlwright_test {

class CtlwrightDialogTest : public gui_test::GuiTest {
 protected:
  // A reply of the simulated PMC has 100 ms of real time before the 1 s read time-out ends.
  static constexpr double kSpeed = 10;

  void SetUp() override;
  void TearDown() override;

  void StartPmc(const sim::pmc::PmcOptions& options = {});
  sim::pmc::SimulatedPmc& Pmc() { return *sim::pmc::pmc_on_port(); }
  // The image on the card; returns what it holds.
  std::vector<BYTE> PutImage(size_t size, uint32_t seed = 1);
  std::vector<BYTE> Received() const;

  // Runs the program with these steps, the last of which should end the dialog; returns
  // WinMain's result.
  int Run(std::initializer_list<std::function<void()>> steps);
  static HWND Dialog();
  static void Press(int id);
  static std::u16string Text(int id);
  static bool Enabled(int id);
  // The text of the dialog's log, read from any thread; empty while there is no dialog.
  static std::u16string LogText();
  // Waits (real time, as a guard against a hang) until the log holds exactly `text`.
  static bool WaitForLog(const std::u16string& text);

  testing_support::TempProfile profile_;
  CCtlwrightApp app_;
};

// The image as the PMC must receive it: size and CRC-32 in bytes 8..15.
std::vector<BYTE> Patched(std::vector<BYTE> image);

}  // namespace ctlwright_test
