// gpsprobe on the simulated board: connect, the status requests, the views, the log file,
// a second copy, the exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "program_run.h"
#include "platform/sys/display.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

// Runs the real program headless with a written input script, then judges it by exit status, debug
// log, screenshots and files left in the device directory. run ties this together: it writes the
// script, starts the program, waits for its end and returns status and log as an Outcome. Tests
// use a temporary directory of their own, so device state does not carry over between them. A
// script has to end the program itself, here by pressing 4098, or the timeout does.
struct Outcome {
  int status = -1;
  std::string log;
  bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// Binary mode keeps CR LF as written. A file that cannot be opened reads as an empty string, so a
// missing log shows up as failed text checks.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome run(const fs::path& dir, const std::string& script, double speed = 1, const std::string& extra = "") {
  fs::path device = dir / "device", log = dir / "run.log", file = dir / "run.script";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the program starts.
  std::ofstream(file) << script;
  // Paths stand in single quotes because the command goes through a shell. The timeout turns a
  // script that hangs into a failing status.
  std::string command = "timeout 600 " GPSPROBE " --display headless --device '" + device.string() + "' --speed " +
                        std::to_string(speed) + " --log '" + log.string() + "' --input '" + file.string() + "' " +
                        extra;
  testing_support::ProgramRun r = testing_support::RunProgram(command);
  return Outcome{r.status, read_file(log)};
}

// The bars stand 90 pixels into each satellite row; the rows stand beside the two views,
// which cover the client area up to x 520.
constexpr int kBarX = 520 + 90;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(GpsprobeE2e, ConnectFillsTheViewsAndAsksForTheStatusEverySecondUntilDisconnect) {
  testing_support::TempDir dir;
  fs::path shot = dir.path() / "connected.png";
  // 4096 is the button whose label switches between Connect and Disconnect, 4098 ends the program,
  // and 8192 is the view where received sentences are looked for. The 2500 ms wait after
  // disconnecting gives further requests time to show up, if there were any.
  Outcome r = run(dir.path(),
                  "until \"GPS TEST PROGRAM is started\"\n"
                  "press 4096\n"
                  "expect 4096 Disconnect\n"
                  "expect 8192 $GPGGA 5000\n"
                  "until \"[gpsboard] status request $KXMT,0*16\" 5000\n"
                  "until \"[gpsboard] status request $KXMT,0*16\" 5000\n"
                  "expect 8192 $GPRMC 5000\n"
                  "wait 1500\n"
                  "shot " + shot.string() + "\n"
                  "press 4096\n"
                  "expect 4096 Connect\n"
                  "shot " + (dir.path() / "disconnected.png").string() + "\n"
                  "wait 2500\n"
                  "press 4098\n");
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(r.logged("[DMB] OnDestroy"));
  // After Disconnect (2.5 s of waiting) at most the request already on its way arrives.
  size_t disconnected = r.log.find("disconnected.png");
  // The name of the second screenshot marks the moment of disconnecting in the log. Without this
  // stop, substr(npos) would throw.
  ASSERT_NE(disconnected, std::string::npos);
  EXPECT_GE(count(r.log.substr(0, disconnected), "[gpsboard] status request"), 2u);
  EXPECT_LE(count(r.log.substr(disconnected), "[gpsboard] status request"), 1u);

  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(plat::display::read_png(shot.string(), &pixels, &w, &h, &error)) << error;
  // Each bar is 20 pixels high and starts 90 pixels into its row: count bar-coloured pixels
  // down that column.
  int bar_pixels = 0;
  for (int y = 0; y < h; ++y) {
    // Column 612 lies two pixels inside the bars, which begin at x 610.
    uint32_t p = pixels[static_cast<size_t>(y * w + kBarX + 2)];
    int red = (p >> 16) & 0xFF, blue = p & 0xFF;
    // Yellow and red both have high red and low blue; the blue limit keeps white out.
    if (red > 200 && blue < 120) ++bar_pixels;  // yellow to red
  }
  // Three bars of 20 pixels give 60 matches in the column.
  EXPECT_GE(bar_pixels, 3 * 20) << "at least three signal bars in the satellite list";
}

// After Exit the window is gone; the shot at the end is the last screen it showed.
TEST(GpsprobeE2e, EndShotKeepsTheLastScreenShown) {
  testing_support::TempDir dir;
  fs::path last = dir.path() / "last.png", end = dir.path() / "end.png";
  // The script's own shot is taken just before Exit, so it can be compared with the one --shot
  // leaves at the end.
  Outcome r = run(dir.path(),
                  "until \"GPS TEST PROGRAM is started\"\n"
                  "press 4096\n"
                  "expect 8192 $KXMTS 5000\n"
                  "wait 1500\n"
                  "press 4096\n"
                  "expect 4096 Connect\n"
                  "shot " + last.string() + "\n"
                  "press 4098\n",
                  1, "--shot '" + end.string() + "'");
  ASSERT_EQ(r.status, 0) << r.log;
  std::vector<uint32_t> before, after;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(plat::display::read_png(last.string(), &before, &w, &h, &error)) << error;
  ASSERT_TRUE(plat::display::read_png(end.string(), &after, &w, &h, &error)) << error;
  // The loops index both images with one width and height, so the sizes must agree first.
  ASSERT_EQ(before.size(), after.size());
  size_t black = 0, same_status_view = 0, status_view = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y * w + x);
      if (after[i] == 0) ++black;
      // Only the area above y 150 and left of x 520 has to match pixel for pixel; elsewhere the
      // two shots may differ.
      if (y < 150 && x < 520) {
        ++status_view;
        if (after[i] == before[i]) ++same_status_view;
      }
    }
  }
  EXPECT_LT(black, after.size() / 10) << "not the black screen left behind";
  EXPECT_EQ(same_status_view, status_view) << "the status view as it was last shown";
}

TEST(GpsprobeE2e, LogFileHoldsTheReceivedStreamUnderItsTimeName) {
  testing_support::TempDir dir;
  // The folder stands for the card in the device's file system and must exist before the program
  // starts.
  fs::create_directories(dir.path() / "device" / "fs" / "SD Card");
  Outcome r = run(dir.path(),
                  "until \"GPS TEST PROGRAM is started\"\n"
                  "press 4096\n"
                  "press 4097\n"
                  "expect 4097 \"Stop Log\"\n"
                  "expect 8192 $GPGSV 5000\n"
                  "wait 2500\n"
                  "press 4097\n"
                  "expect 4097 \"Start Log\"\n"
                  "press 4098\n");
  ASSERT_EQ(r.status, 0) << r.log;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.log, m, std::regex(R"(Log filename : (\\SD Card\\\d{8}-\d{6}\.log))"))) << r.log;
  // "\SD Card\" is 9 characters, the date 8, the dash 1, the time 6 and ".log" 4, together 28.
  // Dropping the first 9 leaves the bare file name to look up on the host.
  EXPECT_EQ(m[1].str().size(), 28u);
  fs::path file = dir.path() / "device" / "fs" / "SD Card" / m[1].str().substr(9);
  std::string stream = read_file(file);
  EXPECT_NE(stream.find("$GPGGA,"), std::string::npos);
  EXPECT_NE(stream.find("\r\n"), std::string::npos) << "bytes as received, line ends included";
}

TEST(GpsprobeE2e, StartLogWithoutACardShowsTheFileBox) {
  testing_support::TempDir dir;
  // Enter closes the box after 300 ms. The label must still read "Start Log", which shows that
  // logging did not begin.
  Outcome r = run(dir.path(),
                  "sdcard remove\n"
                  "until \"GPS TEST PROGRAM is started\"\n"
                  "press 4097\n"
                  "wait 300\n"
                  "key enter\n"
                  "expect 4097 \"Start Log\"\n"
                  "press 4098\n");
  EXPECT_EQ(r.status, 0) << r.log;
}

TEST(GpsprobeE2e, PortThatCannotOpenShowsThePortBoxAndStaysDisconnected) {
  testing_support::TempDir dir;
  // With /dev/null as the port, the button has to read Connect again once Enter has closed the
  // box.
  Outcome r = run(dir.path(),
                  "until \"GPS TEST PROGRAM is started\"\n"
                  "press 4096\n"
                  "wait 300\n"
                  "key enter\n"
                  "expect 4096 Connect\n"
                  "press 4098\n",
                  1, "--com3 /dev/null");
  EXPECT_EQ(r.status, 0) << r.log;
}

TEST(GpsprobeE2e, SecondCopyOnTheSameDeviceExitsWith255) {
  testing_support::TempDir dir;
  fs::path device = dir.path() / "device";
  // The first copy stays up for 3000 ms, and the second has to start within that time.
  std::ofstream(dir.path() / "first.script") << "wait 3000\npress 4098\n";
  std::string first = GPSPROBE " --display headless --device '" + device.string() + "' --log '" +
                      (dir.path() / "first.log").string() + "' --input '" + (dir.path() / "first.script").string() + "'";
  std::string second = GPSPROBE " --display headless --device '" + device.string() + "'";
  // The shell script starts the first copy in the background and polls its log, up to 200 times
  // 0.05 s or about 10 s, until it reports being started. Starting the second copy sooner could
  // let it come first. Its status is saved in s before wait, which would overwrite $?, and becomes
  // the status of the whole script.
  std::ofstream(dir.path() / "two.sh") << first << " & pid=$!\n"
                                       << "for i in $(seq 200); do grep -q 'is started' '" << (dir.path() / "first.log").string()
                                       << "' 2>/dev/null && break; sleep 0.05; done\n"
                                       << second << "\ns=$?\nwait $pid\nexit $s\n";
  EXPECT_EQ(testing_support::RunProgram("bash '" + (dir.path() / "two.sh").string() + "'").status, 255);
}

}  // namespace
