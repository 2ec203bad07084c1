// Line settings, queues, control lines and the line state of a port.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "comm_fixture.h"

namespace comm_test {
namespace {

using CommSettingsTest = CommTest;

// The line settings as the host terminal holds them.
termios HostSettings(const std::string& device) {
  termios t{};
  // Terminal settings belong to the device and not to a descriptor, so a second open sees what the
  // port set. O_NOCTTY keeps the pty from becoming the controlling terminal, and O_NONBLOCK keeps
  // the open from waiting for a carrier.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0);
  tcgetattr(fd, &t);
  ::close(fd);
  return t;
}

TEST_F(CommSettingsTest, LineSettingsReachTheHostLineAndComeBack) {
  struct Case {
    DWORD baud;
    BYTE size, parity, stop;
    speed_t code;
    // The host has a single flag for more than one stop bit, so ONE5STOPBITS shows up there as
    // two.
    bool two_stop_bits;
  };
  // A pty forces 8 data bits and no parity on the host side; rate and stop bits reach it,
  // and the port reports the framing as it was set.
  const Case cases[] = {
      {9600, 8, NOPARITY, ONESTOPBIT, B9600, false},
      {115200, 8, NOPARITY, ONESTOPBIT, B115200, false},
      {4800, 7, EVENPARITY, ONESTOPBIT, B4800, false},
      {19200, 7, ODDPARITY, TWOSTOPBITS, B19200, true},
      {2400, 8, MARKPARITY, ONESTOPBIT, B2400, false},
      {57600, 6, SPACEPARITY, ONESTOPBIT, B57600, false},
      {1200, 5, NOPARITY, ONE5STOPBITS, B1200, true},
  };
  HANDLE port = Open();
  for (const Case& c : cases) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    // SetCommState takes the whole structure, so each case starts from the current settings and
    // changes only its own fields.
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    // termios has no such limit, so getting 100 back below shows that the port keeps the value
    // itself.
    dcb.XonLim = 100;
    ASSERT_TRUE(SetCommState(port, &dcb)) << c.baud;

    termios host = HostSettings(pty_->slave_path());
    EXPECT_EQ(cfgetospeed(&host), c.code) << c.baud;
    EXPECT_EQ((host.c_cflag & CSTOPB) != 0, c.two_stop_bits) << c.baud;
    // Line mode would hold bytes back until a line end, and echo would send the device its own
    // bytes.
    EXPECT_EQ(host.c_lflag & (ICANON | ECHO), 0u) << "the line must be raw";

    DCB back{};
    ASSERT_TRUE(GetCommState(port, &back));
    // `back` starts zeroed, so the length is filled in by the call and needn't be set beforehand.
    EXPECT_EQ(back.DCBlength, 28u);
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.ByteSize, c.size);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stop);
    EXPECT_EQ(back.XonLim, 100);
  }
}

TEST_F(CommSettingsTest, FlowControlAsTheLinkSetsIt) {
  HANDLE port = Open();
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.fOutX = 1;
  dcb.fInX = 1;
  dcb.fOutxCtsFlow = 1;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  ASSERT_TRUE(SetCommState(port, &dcb));
  termios host = HostSettings(pty_->slave_path());
  // Each flag has its own source: IXON comes from fOutX, IXOFF from fInX and CRTSCTS from
  // fOutxCtsFlow.
  EXPECT_TRUE(host.c_iflag & IXON);
  EXPECT_TRUE(host.c_iflag & IXOFF);
  EXPECT_TRUE(host.c_cflag & CRTSCTS);

  // Reuses the settings just applied, so this also shows that flow control can be switched off
  // again on an open port.
  dcb.fOutX = dcb.fInX = dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  ASSERT_TRUE(SetCommState(port, &dcb));
  host = HostSettings(pty_->slave_path());
  EXPECT_FALSE(host.c_iflag & (IXON | IXOFF));
  EXPECT_FALSE(host.c_cflag & CRTSCTS);
  DCB back{};
  ASSERT_TRUE(GetCommState(port, &back));
  // termios doesn't hold the DTR and RTS modes separately, so they are checked through the port's
  // own report.
  EXPECT_EQ(back.fDtrControl, DTR_CONTROL_DISABLE);
  EXPECT_EQ(back.fRtsControl, RTS_CONTROL_DISABLE);
}

TEST_F(CommSettingsTest, SettingsTheLineCannotTakeLeaveTheEarlierOnes) {
  HANDLE port = Open();
  DCB good{};
  ASSERT_TRUE(GetCommState(port, &good));
  good.BaudRate = 9600;
  ASSERT_TRUE(SetCommState(port, &good));
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*spoil)(DCB&);
  };
  const Case cases[] = {
      {"rate", [](DCB& d) { d.BaudRate = 12345; }},
      {"byte size 9", [](DCB& d) { d.ByteSize = 9; }},
      {"byte size 4", [](DCB& d) { d.ByteSize = 4; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
  };
  for (const Case& c : cases) {
    // A new copy each round leaves exactly one wrong field, so a refusal can be traced to it.
    DCB bad = good;
    c.spoil(bad);
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &bad)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    DCB now{};
    ASSERT_TRUE(GetCommState(port, &now));
    // A refused call must not be applied in part: after byte size 9 the port still reports 9600
    // and 8. The 8 was never set here; it is what the port opened with.
    EXPECT_EQ(now.BaudRate, 9600u) << c.what;
    EXPECT_EQ(now.ByteSize, 8) << c.what;
  }
  EXPECT_FALSE(SetCommState(port, nullptr));
  EXPECT_FALSE(GetCommState(port, nullptr));
}

TEST_F(CommSettingsTest, TimeoutsQueuesAndMaskAreKept) {
  HANDLE port = Open();
  // The two values of 100 are the first and fourth fields, read interval and write multiplier, so
  // swapped fields would show.
  COMMTIMEOUTS set{100, 0, 0, 100, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &set));
  COMMTIMEOUTS got{};
  ASSERT_TRUE(GetCommTimeouts(port, &got));
  EXPECT_EQ(got.ReadIntervalTimeout, 100u);
  EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(got.ReadTotalTimeoutConstant, 0u);

  EXPECT_TRUE(SetupComm(port, 20480, 20480));
  // Queue sizes may be changed again on an open port, also to smaller ones; a size of 0 is
  // refused.
  EXPECT_TRUE(SetupComm(port, 4096, 4096));
  EXPECT_FALSE(SetupComm(port, 0, 4096));

  DWORD mask = 0;
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_ERR));
  ASSERT_TRUE(GetCommMask(port, &mask));
  EXPECT_EQ(mask, EV_RXCHAR | EV_ERR);
}

TEST_F(CommSettingsTest, ControlLinesOnALineWithoutWires) {
  // A pty has no modem lines: the requests are taken and nothing breaks.
  HANDLE port = Open();
  for (DWORD f : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK, SETXOFF, SETXON})
    EXPECT_TRUE(EscapeCommFunction(port, f)) << f << " error " << GetLastError();
  EXPECT_FALSE(EscapeCommFunction(port, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Starts with bits outside the four line flags, which together are 0xF0, so an untouched value
  // would fail the check below. Which of the lines are on is left open.
  DWORD status = 0xFFFF;
  EXPECT_TRUE(GetCommModemStatus(port, &status));
  EXPECT_EQ(status & ~(MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON), 0u);
}

TEST_F(CommSettingsTest, PurgeDropsWhatIsQueued) {
  HANDLE port = Open();
  DeviceSends("$GPGGA,stale*00\r\n");
  // All 17 bytes must have arrived first; one arriving after the purge would be counted as queued.
  ASSERT_EQ(WaitQueued(port, 17), 17u);
  ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
  COMSTAT stat{};
  // Starts non-zero so that 0 shows the call wrote it.
  DWORD errors = 0xFF;
  ASSERT_TRUE(ClearCommError(port, &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);
  EXPECT_EQ(errors, 0u);
  // The four purge flags fill the bits up to 0x08, so 0x10 is the first unknown one and the call
  // is refused.
  EXPECT_FALSE(PurgeComm(port, 0x10));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace comm_test
