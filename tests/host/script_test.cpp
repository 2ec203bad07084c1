/*
 * Tests scripts in two stages: the parser, which turns source text into commands or an error that
 * names the line, and the runner, which plays those commands on a target. A fake target records
 * pen, key and screenshot calls and answers questions about controls from a map the test fills in.
 * The fixture installs that target and an exit handler before each test and removes both
 * afterwards. A script that fails returns its status from the run and also hands it, with a
 * reason, to the exit handler, so tests check both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/core.h"
#include "platform/sys/clock.h"
#include "platform/sys/process.h"
#include "platform/sys/script.h"
#include "temp_profile.h"

namespace {

using plat::script::Command;

TEST(ScriptParser, EveryCommandAndQuotedText) {
  const char* source =
      "# a comment\n"
      "\n"
      "tap 10 20\n"
      "down 1 2\nmove 3 4\nup 5 6\n"
      "press 1001\n"
      "key esc\n"
      "wait 250\n"
      "until \"OS Update done\" 5000\n"
      "expect 1003 \"Ver0.2\"\n"
      "shot end.png\n"
      "sdcard remove\n"
      "quit\n";
  std::vector<Command> commands;
  std::string error;
  ASSERT_TRUE(plat::script::parse(source, commands, error)) << error;
  ASSERT_EQ(commands.size(), 12u);
  EXPECT_EQ(commands[0].kind, Command::Kind::kTap);
  EXPECT_EQ(commands[0].line, 3);
  EXPECT_EQ(commands[0].y, 20);
  EXPECT_EQ(commands[4].id, 1001);
  EXPECT_EQ(commands[7].text, "OS Update done");
  EXPECT_EQ(commands[7].ms, 5000);
  EXPECT_EQ(commands[8].text, "Ver0.2");
  EXPECT_EQ(commands[8].ms, 10000) << "the default time-out";
  EXPECT_EQ(commands[11].kind, Command::Kind::kQuit);
}

TEST(ScriptParser, BadLinesNameTheirNumber) {
  // Numbers must be whole and fit an int: 1.5, inf and nan are refused, and so are 1e98 and
  // -3000000000, which lies below the 32-bit minimum of -2147483648. The second case shows that
  // the error names the failing line, not the first.
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"tap 1\n", "line 1: usage: tap X Y"},
      {"wait 5\nfly 1 2\n", "line 2: unknown command 'fly'"},
      {"key space\n", "line 1: usage: key enter|esc"},
      {"until \"open\n", "line 1: unterminated quote"},
      {"shot out.bmp\n", "line 1: usage: shot FILE.png"},
      {"press x\n", "line 1: usage: press ID"},
      {"tap 1e98 5\n", "line 1: usage: tap X Y"},
      {"press -3000000000\n", "line 1: usage: press ID"},
      {"tap 1.5 2\n", "line 1: usage: tap X Y"},
      {"wait inf\n", "line 1: usage: wait MS"},
      {"until done nan\n", "line 1: usage: until TEXT [MS]"},
  };
  for (const auto& c : cases) {
    std::vector<Command> commands;
    std::string error;
    EXPECT_FALSE(plat::script::parse(c.source, commands, error));
    EXPECT_EQ(error, c.error);
  }
}

// Records what the script did.
class FakeTarget : public plat::script::Target {
 public:
  std::vector<std::string> events;
  // Controls exist only if the test lists them here; an id that is missing has neither a centre
  // nor a text.
  std::map<int, std::u16string> texts;
  void pen(Pen what, int x, int y) override {
    events.push_back(std::string(what == Pen::kDown ? "down" : what == Pen::kUp ? "up" : "move") + " " +
                     std::to_string(x) + "," + std::to_string(y));
  }
  void key(const std::string& name) override { events.push_back("key " + name); }
  std::optional<std::pair<int, int>> control_centre(int id) override {
    if (!texts.count(id)) return std::nullopt;
    // The centre is derived from the id, so an event shows which control was pressed: 1001 gives
    // the point 1001,1002.
    return std::make_pair(id, id + 1);
  }
  std::optional<std::u16string> control_text(int id) override {
    if (!texts.count(id)) return std::nullopt;
    return texts[id];
  }
  bool write_png(const std::string& path, std::string*) override {
    events.push_back("shot " + path);
    return true;
  }
};

struct ScriptRun : testing::Test {
  void SetUp() override {
    target = std::make_shared<FakeTarget>();
    plat::script::set_target(target);
    // Recording the exit in place of ending the process lets the test go on and look at it. The
    // handler points into this fixture, so TearDown must remove it before the fixture is
    // destroyed.
    plat::process::set_exit_handler([this](int status, const std::string& reason) {
      exit_status = status;
      exit_reason = reason;
    });
  }
  void TearDown() override {
    plat::script::set_target(nullptr);
    plat::process::set_exit_handler(nullptr);
  }
  int run(const std::string& source) {
    std::vector<Command> commands;
    std::string error;
    // A fatal assertion cannot be used in a function that returns a value, so after a parse error
    // the run still goes ahead.
    EXPECT_TRUE(plat::script::parse(source, commands, error)) << error;
    return plat::script::run(commands);
  }
  std::shared_ptr<FakeTarget> target;
  // Starts at -1 so that an exit with status 0 can be told from no exit at all.
  int exit_status = -1;
  std::string exit_reason;
};

TEST_F(ScriptRun, PenPressAndShotReachTheTarget) {
  target->texts[1001] = u"Connect";
  EXPECT_EQ(run("tap 10 20\npress 1001\nkey enter\nshot a.png\n"), 0);
  // A tap is a pen down and up at one point, and a press is the same at the centre the target
  // gives for the control.
  std::vector<std::string> expected = {"down 10,20", "up 10,20", "down 1001,1002", "up 1001,1002", "key enter",
                                       "shot a.png"};
  EXPECT_EQ(target->events, expected);
}

TEST_F(ScriptRun, UntilMatchesEachLineOnce) {
  // At 100 times the speed the thread's 200 ms sleep takes about 2 ms and the 10000 ms time-out at
  // most about 100 ms. The speed is shared by the whole process, so it is set back to 1 right
  // after the run.
  plat::clock::set_speed(100);
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
    Sleep(200);
    NKDbgPrintfW(u"OS Update done\r\n");
    return 0;
  }, nullptr, 0, nullptr);
  // The first until uses up the single log line, so the second, looking for the same text, runs
  // into its 500 ms limit.
  int status = run("until \"OS Update done\" 10000\nuntil \"OS Update done\" 500\n");
  plat::clock::set_speed(1);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(status, 3) << "the second until has no new line to match";
  EXPECT_EQ(exit_status, 3);
  EXPECT_NE(exit_reason.find("script line 2"), std::string::npos) << exit_reason;
}

TEST_F(ScriptRun, FailingExpectExitsThreeNamingTheLine) {
  target->texts[1003] = u"Ver0.1";
  plat::clock::set_speed(100);
  // The text never changes, so the expect runs out its 1000 ms, about 10 ms of real time here, and
  // the reason quotes both the wanted and the actual text.
  int status = run("wait 10\nexpect 1003 \"Ver0.2\" 1000\n");
  plat::clock::set_speed(1);
  EXPECT_EQ(status, 3);
  EXPECT_NE(exit_reason.find("script line 2: expect 1003 \"Ver0.2\" but the text is \"Ver0.1\""), std::string::npos)
      << exit_reason;
  target->texts[1003] = u"Ctlwright Ver0.2";
  // The wanted text need only occur within the control's text, so "Ver0.2" matches although more
  // stands before it.
  EXPECT_EQ(run("expect 1003 Ver0.2\n"), 0);
}

TEST_F(ScriptRun, SdcardMovesTheCardAndBack) {
  testing_support::TempProfile profile;
  profile.write("SD Card/KXMT50FWDATA.FWD", "package");
  EXPECT_EQ(run("sdcard remove\n"), 0);
  EXPECT_FALSE(std::filesystem::exists(profile.fs_root() / "SD Card"));
  // Removing the card moves its folder out of the device's file system to a place beside it, files
  // included, so inserting it can bring the same content back.
  EXPECT_TRUE(std::filesystem::exists(profile.root() / "sdcard" / "KXMT50FWDATA.FWD"));
  EXPECT_EQ(run("sdcard insert\n"), 0);
  EXPECT_EQ(profile.read("SD Card/KXMT50FWDATA.FWD"), "package");
}

TEST_F(ScriptRun, QuitIsAPowerOff) {
  EXPECT_EQ(run("quit\n"), 0);
  // The run returns 0 for any script that succeeds, so it is the recorded status, no longer -1,
  // that proves the exit was requested.
  EXPECT_EQ(exit_status, 0);
}

}  // namespace
