/*
 * Checks how the launcher's command line becomes an Options value. Each test goes through one
 * helper that adds the program name and calls the real parser with a fixed program description.
 * The parser answers 0 when the program should run, 2 for a bad value with a one-line reason, and
 * -1 when help or version text is all that was asked for. In the last two cases the text comes
 * back in the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/launcher.h"

namespace {

int fake_main(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
// The "sim" given here is what the com3 option falls back to when the command line does not set
// it.
const plat::host::ProgramInfo kSerialProgram{"gpsprobe", "1.0", "test", fake_main, "sim", {}};

int parse(std::vector<std::string> args, plat::host::Options& out, std::string& message) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  // The pointers refer to the strings' own buffers, so they are collected only after the program
  // name has been inserted, which may move the strings. The by-value vector keeps them alive
  // during the call.
  for (auto& a : args) argv.push_back(a.data());
  return plat::host::parse(static_cast<int>(argv.size()), argv.data(), kSerialProgram, out, message);
}

TEST(HostOptions, DefaultsAndGoodValues) {
  plat::host::Options o;
  std::string message;
  ASSERT_EQ(parse({}, o, message), 0) << message;
  EXPECT_EQ(o.device, "./device");
  EXPECT_EQ(o.speed, 1.0);
  EXPECT_EQ(o.com3, "sim");
  EXPECT_FALSE(o.display.empty());
  ASSERT_EQ(parse({"--device", "/tmp/d", "--display", "headless", "--speed", "0.5", "--com3", "/dev/null",
                   "--log", "x.log", "--shot", "end.png"}, o, message), 0)
      << message;
  EXPECT_EQ(o.device, "/tmp/d");
  EXPECT_EQ(o.display, "headless");
  EXPECT_EQ(o.speed, 0.5);
  EXPECT_EQ(o.com3, "/dev/null");
  EXPECT_EQ(o.shot, "end.png");
}

TEST(HostOptions, BadValuesExitWithTwoAndAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{"--speed", "0"}, "speed"},
      {{"--speed", "-3"}, "speed"},
      {{"--speed", "fast"}, "speed"},
      {{"--display", "vga"}, "display"},
      {{"--com3", "/dev/no-such-port"}, "com3"},
      {{"--input", "/no/such/script"}, "input"},
      {{"--shot", "screen.bmp"}, "shot"},
      {{"--shot", "/no/such/folder/end.png"}, "--shot: no such folder: /no/such/folder"},
      {{"--speed", "abc"}, "--speed: a number greater than 0"},
      {{"--speed", "inf"}, "--speed: a number greater than 0"},
      {{"--frobnicate"}, "frobnicate"},
      {{"--device"}, "device"},
  };
  // Each case starts from fresh options and a fresh message, so nothing carries over from the one
  // before.
  for (const auto& c : cases) {
    plat::host::Options o;
    std::string message;
    EXPECT_EQ(parse(c.args, o, message), 2) << c.args[0];
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // The reason must stay on a single line.
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
  }
}

TEST(HostOptions, HelpListsEveryOption) {
  plat::host::Options o;
  std::string message;
  EXPECT_EQ(parse({"--help"}, o, message), -1);
  for (const char* option : {"--device", "--display", "--speed", "--com3", "--input", "--log", "--shot", "--help", "--version"})
    EXPECT_NE(message.find(option), std::string::npos) << option;
  EXPECT_EQ(parse({"--version"}, o, message), -1);
  EXPECT_EQ(message, "gpsprobe 1.0\n");
}

}  // namespace
