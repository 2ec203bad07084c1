// Opening COM ports: names, the host device behind them, exclusive use, closing.
#include <fcntl.h>
#include <unistd.h>

#include "comm_fixture.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/port_map.h"
#include "temp_profile.h"

namespace comm_test {
namespace {

using CommOpenTest = CommTest;

TEST_F(CommOpenTest, NamesThatReachTheMappedPort) {
  struct Case {
    const WCHAR* name;
    bool opens;
  };
  // Case and a leading zero don't matter. COM4 is well formed but has no mapping, while the other
  // three that fail have no number or something after it.
  const Case cases[] = {
      {u"COM3:", true},  {u"com3:", true},   {u"Com3:", true},  {u"COM03:", true},
      {u"COM4:", false}, {u"COMX:", false},  {u"COM:", false},  {u"COM3x:", false},
  };
  for (const Case& c : cases) {
    HANDLE port = OpenPort(c.name);
    EXPECT_EQ(port != INVALID_HANDLE_VALUE, c.opens) << testing::PrintToString(std::u16string(c.name));
    if (port != INVALID_HANDLE_VALUE) {
      // The port allows one holder, so without this close the next good name would be refused.
      EXPECT_TRUE(CloseHandle(port));
    } else {
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
  }
}

TEST_F(CommOpenTest, APortHasOneHolderUntilItsHandleIsClosed) {
  HANDLE first = OpenPort();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenPort(), INVALID_HANDLE_VALUE);
  // A busy port is told apart from an unknown one, which gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Another program that opens the same device directly is kept out as well.
  EXPECT_EQ(plat::comm::open_host_port(pty_->slave_path()), INVALID_HANDLE_VALUE);

  EXPECT_TRUE(CloseHandle(first));
  HANDLE again = OpenPort();
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(again));
  // The value stops being a handle with the first close, so closing it twice is an error and not a
  // silent success.
  EXPECT_FALSE(CloseHandle(again));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(CommOpenTest, HostDevicesThatAreNoSerialLine) {
  testing_support::TempDir dir;
  // An ordinary file exists and can be opened but is no terminal, so it gets a different error
  // from a missing path.
  std::string plain = (dir.path() / "plain.txt").string();
  ::close(::open(plain.c_str(), O_CREAT | O_WRONLY, 0644));
  struct Case {
    std::string host;
    DWORD error;
  };
  const Case cases[] = {
      {(dir.path() / "missing").string(), ERROR_FILE_NOT_FOUND},
      {plain, ERROR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    // Points COM3 away from the fixture's pty; TearDown clears the mapping.
    plat::ports::set(3, c.host);
    EXPECT_EQ(OpenPort(), INVALID_HANDLE_VALUE) << c.host;
    EXPECT_EQ(GetLastError(), c.error) << c.host;
  }
}

TEST_F(CommOpenTest, WithoutTheOpenerComNamesAreNoDevices) {
  // Removes only the opener. The mapping of COM3 stays, which is why the port opens again after
  // install() without another set().
  plat::comm::uninstall();
  EXPECT_EQ(OpenPort(), INVALID_HANDLE_VALUE);
  plat::comm::install();
  plat::comm::install();  // twice changes nothing
  HANDLE port = OpenPort();
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  CloseHandle(port);
}

TEST_F(CommOpenTest, CommCallsRefuseHandlesThatAreNoPorts) {
  // A live handle of another kind, next to a value that was never handed out and the invalid
  // handle: being a valid handle isn't enough for the comm calls.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0));
  for (HANDLE h : {event, bogus, INVALID_HANDLE_VALUE}) {
    DCB dcb{};
    COMMTIMEOUTS t{};
    DWORD mask = 0;
    // Clears what the previous round left, so the error checked below comes from GetCommState.
    SetLastError(0);
    EXPECT_FALSE(GetCommState(h, &dcb));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetCommTimeouts(h, &t));
    EXPECT_FALSE(PurgeComm(h, PURGE_RXCLEAR));
    EXPECT_FALSE(WaitCommEvent(h, &mask, nullptr));
    EXPECT_FALSE(EscapeCommFunction(h, CLRDTR));
  }
  // TearDown compares handle counts, so the event must be closed too.
  CloseHandle(event);
}

}  // namespace
}  // namespace comm_test
