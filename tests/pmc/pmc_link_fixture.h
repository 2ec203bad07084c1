// The downloader's link on COM3 in its own profile, with the simulated PMC behind the port,
// the platform clock sped up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ce_serial.h"
#include "pmc_on_port.h"
#include "pmc_protocol.h"
#include "temp_profile.h"

namespace pmc_test {

// What the protocol told its observer, in order.
class RecordingObserver : public PmcObserver {
 public:
  void OnPortOpen() override;
  void OnProgress(DWORD sent) override { progress.push_back(sent); }

  int port_open = 0;
  // At OnPortOpen: whether the PMC had already been switched and the link was open.
  bool switched_before_told = false;
  bool open_when_told = false;
  std::vector<DWORD> progress;
  CCeSerial* link = nullptr;
};

class PmcLinkTest : public ::testing::Test {
 protected:
  // A reply of the simulated PMC has 250 ms of real time before the 1 s time-out ends.
  static constexpr double kSpeed = 4;

  void SetUp() override;
  void TearDown() override;

  void StartPmc(const sim::pmc::PmcOptions& options = {});
  sim::pmc::SimulatedPmc& Pmc() { return *sim::pmc::pmc_on_port(); }
  // Switch and one sync, both succeeding.
  void EnterDownloadMode();
  // Waits until the PMC status satisfies `done` (a few real seconds at most).
  bool WaitFor(const std::function<bool(const sim::pmc::PmcStatus&)>& done);
  // The data frames the PMC has taken since the last sync.
  std::vector<sim::pmc::FrameRecord> DataFrames();
  static std::vector<sim::pmc::FrameRecord> DataFrames(const sim::pmc::PmcStatus& status);
  std::vector<BYTE> Received() const;

  testing_support::TempProfile profile_;
  CCeSerial* link_ = nullptr;
  RecordingObserver observer_;
};

}  // namespace pmc_test
