/*
 * Gives each test a serial link and takes it down again, along with the simulated PMC a test may
 * have started on port 3. The port profile and the clock speed are process-wide, so SetUp sets
 * them before it creates the link and TearDown puts them back for later tests. A test calls
 * StartPmc before EnterDownloadMode, which switches and then syncs.
 */
#include "pmc_link_fixture.h"

#include <fstream>
#include <iterator>

#include "platform/sys/clock.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/port_map.h"

namespace pmc_test {

void RecordingObserver::OnPortOpen() {
  ++port_open;
  if (sim::pmc::SimulatedPmc* pmc = sim::pmc::pmc_on_port())
    switched_before_told = pmc->status().mode_switches > 0;
  open_when_told = link && link->IsOpen();
}

void PmcLinkTest::SetUp() {
  plat::comm::install();
  SetSerialProfile(kCtlwrightSerialProfile);
  plat::clock::set_speed(kSpeed);
  link_ = new CCeSerial(nullptr);
  observer_.link = link_;
}

void PmcLinkTest::TearDown() {
  if (link_->IsOpen()) link_->Close();
  delete link_;
  sim::pmc::stop_pmc_on_port();
  plat::ports::clear();
  SetSerialProfile(kGpsprobeSerialProfile);
  plat::clock::reset();
}

void PmcLinkTest::StartPmc(const sim::pmc::PmcOptions& options) {
  std::string error;
  ASSERT_TRUE(sim::pmc::start_pmc_on_port(3, options, &error)) << error;
}

void PmcLinkTest::EnterDownloadMode() {
  ASSERT_EQ(PmcProtocol::SwitchToDownloadMode(link_, &observer_), PMC_SWITCH_READY);
  ASSERT_TRUE(PmcProtocol::Sync(link_));
}

bool PmcLinkTest::WaitFor(const std::function<bool(const sim::pmc::PmcStatus&)>& done) {
  // The limit grows with the clock speed: 5000 * 4 = 20000 ms of platform time is five real
  // seconds.
  return Pmc().wait_until(done, 5000 * kSpeed);
}

std::vector<sim::pmc::FrameRecord> PmcLinkTest::DataFrames() { return DataFrames(Pmc().status()); }

std::vector<sim::pmc::FrameRecord> PmcLinkTest::DataFrames(const sim::pmc::PmcStatus& status) {
  std::vector<sim::pmc::FrameRecord> data;
  for (const sim::pmc::FrameRecord& f : status.frames) {
    // Each sync starts the list afresh, so a test that runs several transfers sees just the latest
    // one.
    if (f.command == CMD_SYNC) data.clear();
    if (f.command == CMD_DATA || f.command == CMD_DATA_LAST) data.push_back(f);
  }
  return data;
}

std::vector<BYTE> PmcLinkTest::Received() const {
  std::ifstream in(profile_.root() / "sim" / "pmc-received.bin", std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace pmc_test
