// Names and texts from the package in the log: a control character never starts a line of
// its own or reaches the log as it is; it reads as \xNN escapes of its UTF-8 bytes, and
// every other name reads as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

constexpr const char* kLong = " 100000000";
constexpr const char* kNoFileBox = "SD카드에 업그레이드 파일이";
constexpr const char* kFailBox = "오류: 업그레이드에 실패하였습니다. (buttons on)";

// The names of crafted_packages.py's NAMES.
struct Name {
  const char* key;
  std::string raw;
  std::string shown;
  bool copied;  // an application file may bear it (no C0 character)
};
const Name kNames[] = {
    {"line-break", "a\nUpdate complete", "a\\x0AUpdate complete", false},
    {"cr-lf", "a\r\nUpdate complete", "a\\x0D\\x0AUpdate complete", false},
    {"esc", "a\x1b[2Jb", "a\\x1B[2Jb", false},
    {"del", "a\x7f" "b", "a\\x7Fb", true},
    {"c1-nel", "a\xc2\x85Update complete", "a\\xC2\\x85Update complete", true},
    {"c1-csi", "a\xc2\x9b" "2Jb", "a\\xC2\\x9B2Jb", true},
    {"korean", "한글 이름", "한글 이름", true},
    {"plain", "plain-name", "plain-name", true},
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The first control character (C0 but the line ends, DEL, C1 in UTF-8) in the text, or "".
std::string control_character(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool line_end = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if ((c < 0x20 && !line_end) || c == 0x7F || c1) return text.substr(i > 20 ? i - 20 : 0, 40);
  }
  return "";
}

// The log holds no control character, and exactly one line starts with `line`.
void expect_one_line(const std::string& log, const std::string& line) {
  EXPECT_EQ(control_character(log), "") << log;
  const std::vector<std::string> lines = lines_of(log);
  auto starting = [&](const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_EQ(starting(line), 1) << "a line starting " << line << "\n" << log;
  for (const char* forged : {"Update complete", "[2J", "2Jb"})
    EXPECT_EQ(starting(forged), 0) << "a forged line " << forged << "\n" << log;
}

// Lines that hold `text`.
int lines_holding(const std::string& log, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines_of(log))
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

bool ascii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

TEST(NandwrightPackageNames, ReasonsAndLogLinesShowControlCharactersEscaped) {
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.key);
    const std::string key = name.key;
    {
      SCOPED_TRACE("an OS entry that is no image");
      Device device(Device::Card::kInserted, crafted("name-" + key + "-os"));
      Outcome r = device.run(std::string("until \"") + kNoFileBox + "\"" + kLong + "\nquit\n");
      EXPECT_EQ(r.status, 0) << r.log;
      const std::string reason = "OS archive: entry \"FLASH DATA/" + name.shown + "\" is not one of the image names";
      expect_one_line(r.log, "package: " + reason);
      int status = -1;
      const fs::path package = crafted("name-" + key + "-os");
      std::string out = command_output(FWDPACK " verify '" + package.string() + "' 2>&1", &status);
      EXPECT_EQ(status, 1) << out;
      EXPECT_NE(out.find(reason), std::string::npos) << out;
      EXPECT_EQ(control_character(out), "") << out;
    }
    {
      SCOPED_TRACE("an application file");
      Device device(Device::Card::kInserted, crafted("name-" + key + "-app"));
      const std::string path = "KR/" + name.shown + ".txt";
      if (name.copied) {
        Outcome r = device.run();
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_TRUE(r.logged("Exit : Thread Func")) << r.log;
        expect_one_line(r.log, "Deflate = " + path);
        EXPECT_EQ(lines_holding(r.log, "Deflate = "), 1) << r.log;
        EXPECT_EQ(read_file(device.fs_path("NAND Flash/KR/" + name.raw + ".txt")), "kept\n")
            << "the file bears its name as it is";
      } else {
        Outcome r = device.run(std::string("until \"") + kFailBox + "\"" + kLong + "\nquit\n");
        EXPECT_EQ(r.status, 0) << r.log;
        expect_one_line(r.log, "package: application archive: entry \"Application Data/" + path +
                                   "\" holds a character that no file name on the device may hold");
        EXPECT_FALSE(r.logged("Deflate = ")) << r.log;
      }
    }
    // The version is read a byte a character: only the ASCII names read alike there.
    if (ascii(name.raw)) {
      SCOPED_TRACE("the package's version");
      Device device(Device::Card::kInserted, crafted("name-" + key + "-version"));
      Outcome r = device.run();
      EXPECT_EQ(r.status, 0) << r.log;
      expect_one_line(r.log, "OS Version : " + name.shown);
    }
  }
}

}  // namespace
}  // namespace nandwright_test
