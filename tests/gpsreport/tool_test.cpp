// The gpsreport tool: its command line and exit status, the text, JSON and PNG it writes,
// and its verdict on logs that the simulated board (gpsboard --write-log) produced, with and
// without a late fix and a weak satellite.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "program_run.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

using Result = testing_support::ProgramRun;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ToolTest : public ::testing::Test {
 protected:
  // A sanitizer report in the program's output fails the test.
  Result Run(const std::string& program, const std::string& args) {
    return testing_support::RunProgram(program + " " + args);
  }
  Result Report(const std::string& args) { return Run(GPSREPORT, args); }
  // A log of the simulated board's live cycle.
  std::string BoardLog(const std::string& name, const std::string& options) {
    std::string path = (dir_.path() / name).string();
    Result r = Run(GPSBOARD, "--write-log '" + path + "' " + options);
    EXPECT_EQ(r.status, 0) << r.err;
    return path;
  }
  std::string Fixture(const char* file) { return std::string("'") + NMEA_TESTDATA + "/" + file + "'"; }

  testing_support::TempDir dir_;
};

TEST_F(ToolTest, UsageErrorsExitWithTwo) {
  const char* cases[] = {
      "",                                      // no log
      "a.log b.log",                           // two
      "--volts 3.6:3.0 x.log",                 // range the wrong way round
      "--volts 3 x.log",                       // not MIN:MAX
      "--skip fix x.log",                      // no such check
      "--fix-within -1 x.log",                 // negative
      "--frobnicate x.log",                    // unknown option
  };
  for (const char* args : cases) {
    Result r = Report(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << args;
  }
}

// A limit out of range is named in plain words, not with the largest double in full.
TEST_F(ToolTest, NegativeFixWithinIsRefusedPlainly) {
  Result r = Report("--fix-within -1 x.log");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--fix-within"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0 or more"), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 200u) << r.err;
  EXPECT_EQ(Report("--fix-within 0 " + Fixture("com-1289.log") + " --skip sensor").status, 1);
}

// A voltage a hair below zero prints as 0.00, and a count beyond 32 bits is unreadable (0).
TEST_F(ToolTest, SensorValuesAtTheirEdges) {
  fs::path log = dir_.path() / "edges.log";
  std::ofstream(log) << "$KXMTS,C,0,0,0,-1,0,1*1B\r\n$KXMTS,C,0,0,0,99999999999999999999,0,100*07\r\n";
  Result r = Report("'" + log.string() + "' --json");
  ASSERT_EQ(r.status, 1) << r.err;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["sensor"]["counts_min"], -1);
  EXPECT_EQ(j["sensor"]["counts_max"], 0);
  Result text = Report("'" + log.string() + "'");
  EXPECT_EQ(text.out.find("-0.00"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("voltage 0.00..0.00 V"), std::string::npos) << text.out;
}

TEST_F(ToolTest, HelpAndVersion) {
  Result help = Report("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("gpsreport"), std::string::npos);
  EXPECT_NE(help.out.find("--fix-within"), std::string::npos);
  EXPECT_NE(help.out.find("60"), std::string::npos) << "defaults are shown";
  Result version = Report("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("gpsreport 1.0"), std::string::npos);
}

TEST_F(ToolTest, FilesThatCannotBeReportedAreNamed) {
  std::ofstream(dir_.path() / "text.log") << "hello\nthis is not NMEA\n$ and not this either\n";
  std::string binary(4096, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 + 11);
  std::ofstream(dir_.path() / "binary.log", std::ios::binary) << binary;
  std::ofstream(dir_.path() / "empty.log");
  for (const char* name : {"text.log", "binary.log", "empty.log"}) {
    Result r = Report("'" + (dir_.path() / name).string() + "'");
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find("is not an NMEA 0183 log"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  Result missing = Report("'" + (dir_.path() / "missing.log").string() + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
  Result folder = Report("'" + dir_.path().string() + "'");
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("folder"), std::string::npos) << folder.err;
}

TEST_F(ToolTest, BoardLogPassesWithOneLinePerCheck) {
  std::string log = BoardLog("good.log", "--seconds 150");
  Result r = Report("'" + log + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* title : {"first fix (RMC status A)", "first fix (GGA quality > 0)", "fix from the first fix on",
                            "weakest satellite above 45 deg", "sensor voltage", "cycles with a sensor record",
                            "bad checksum or cut sentences"})
    EXPECT_NE(r.out.find(std::string("PASS  ") + title), std::string::npos) << title << "\n" << r.out;
  EXPECT_NE(r.out.find("result: PASS (8 checks)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("150 cycles over 149.0 s"), std::string::npos) << r.out;
}

TEST_F(ToolTest, LateFixAndWeakSatelliteFail) {
  // PRN 7 stands at more than 60 degrees over the whole log.
  std::string log = BoardLog("late.log", "--seconds 150 --fix-after 90 --weak-prn 7 --weak-snr 18");
  Result r = Report("'" + log + "' --json");
  EXPECT_EQ(r.status, 1) << r.out;
  nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["result"], "FAIL");
  EXPECT_DOUBLE_EQ(j["fix"]["first_rmc_s"].get<double>(), 90.0);
  EXPECT_DOUBLE_EQ(j["fix"]["first_gga_s"].get<double>(), 90.0);
  EXPECT_EQ(j["fix"]["fix_cycles"], 60);
  EXPECT_EQ(j["satellites"]["weakest_high"], "GP07");
  std::map<std::string, std::string> results;
  for (const auto& v : j["verdicts"]) results[v["check"]] = v["result"];
  EXPECT_EQ(results["first_fix_rmc"], "FAIL");
  EXPECT_EQ(results["first_fix_gga"], "FAIL");
  EXPECT_EQ(results["high_satellite_snr"], "FAIL");
  for (const char* check : {"fix_availability", "strong_satellites", "sensor_voltage", "sensor_coverage",
                            "sentence_errors"})
    EXPECT_EQ(results[check], "PASS") << check;
  // Series: one value per cycle; no fix and no satellite tracked before 90 s.
  const auto& series = j["series"];
  ASSERT_EQ(series["t"].size(), 150u);
  EXPECT_EQ(series["fix"][89], 0);
  EXPECT_EQ(series["fix"][90], 1);
  EXPECT_EQ(series["strong"][89], 0);
  for (const auto& v : j["snr"]["GP07"]["snr"]) EXPECT_EQ(v, 18);
  EXPECT_GE(j["snr"]["GP07"]["t"][0].get<double>(), 90.0);

  // The same log with a later limit and a lower level passes, and its text says so.
  Result lenient = Report("'" + log + "' --fix-within 120 --strong-snr 15");
  EXPECT_EQ(lenient.status, 0) << lenient.out;
  EXPECT_NE(lenient.out.find("PASS  first fix (RMC status A)                   90.0 s"), std::string::npos)
      << lenient.out;
  // Or with the checks skipped.
  EXPECT_EQ(Report("'" + log + "' --skip first_fix_rmc,first_fix_gga,high_satellite_snr").status, 0);
}

TEST_F(ToolTest, PngPageOfTheReport) {
  std::string log = BoardLog("png.log", "--seconds 60");
  fs::path png = dir_.path() / "report.png";
  Result r = Report("'" + log + "' -o '" + png.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string bytes = ReadAll(png);
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
  };
  EXPECT_EQ(be32(16), 1400u);
  EXPECT_GT(be32(20), 1400u) << "strips for the sensor board and every satellite";
  Result unwritable = Report("'" + log + "' -o '" + (dir_.path() / "no/such/folder/r.png").string() + "'");
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("--output: no such folder"), std::string::npos) << unwritable.err;
}

// The page's pixels as 0xRRGGBB, row by row.
std::vector<uint32_t> ReadPixels(const fs::path& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return pixels;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) pixels.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  return pixels;
}

// The fix strip of a late fix: red before the fix, green after it; the verdict FAIL in red.
TEST_F(ToolTest, PngShowsTheFixOverTime) {
  std::string log = BoardLog("late60.log", "--seconds 61 --fix-after 30");
  fs::path png = dir_.path() / "late.png";
  Result r = Report("'" + log + "' --fix-within 20 -o '" + png.string() + "'");
  EXPECT_EQ(r.status, 1) << r.out;
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = ReadPixels(png, &w, &h);
  ASSERT_EQ(w, 1400);
  // The strip spans x 150..1340 for the 60 s of the log; its bar is the middle of the 60 pixels
  // below the header (title, 8 checks, a blank line, 3 lines of figures, half a gap).
  auto at = [&](double t, int y) { return pixels[static_cast<size_t>(y) * w + static_cast<int>(150 + t / 60 * 1190)]; };
  const int bar_y = 44 + 12 * 21 + 28 + 30;
  constexpr uint32_t kRed = 0xD62728, kGreen = 0x2CA02C;
  // Cairo's blending may shift a channel by a step or two.
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 8) return false;
    return true;
  };
  for (double t : {2.0, 15.0, 28.0}) EXPECT_TRUE(near(at(t, bar_y), kRed)) << t << ": " << std::hex << at(t, bar_y);
  for (double t : {32.0, 45.0, 58.0}) EXPECT_TRUE(near(at(t, bar_y), kGreen)) << t << ": " << std::hex << at(t, bar_y);
  size_t red_in_header = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 1250; x < 1360; ++x) red_in_header += near(pixels[static_cast<size_t>(y) * w + x], kRed);
  EXPECT_GT(red_in_header, 50u) << "FAIL in red at the top right";
}

TEST_F(ToolTest, EveryRecordingIsReported) {
  const char* files[] = {"com-1289.log", "garmin-geko201.log", "gp-320fw-2019-04-07-coldboot.log",
                         "haicom-305N.log", "isync.log", "quectel-eg25-g.log", "st-teseo-liv4f.log",
                         "ublox-8.log", "unicore-um621.log"};
  for (const char* file : files) {
    fs::path png = dir_.path() / (std::string(file) + ".png");
    Result r = Report(Fixture(file) + " --skip sensor --json -o '" + png.string() + "'");
    EXPECT_TRUE(r.status == 0 || r.status == 1) << file << ": " << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["result"] == "PASS", r.status == 0) << file;
    EXPECT_EQ(j["series"]["t"].size(), j["time"]["cycles"].get<size_t>()) << file;
    EXPECT_GT(fs::file_size(png), 10000u) << file;
  }
  // haicom-305N passes every receiver check; com-1289 fails only on its one bad checksum.
  EXPECT_EQ(Report(Fixture("haicom-305N.log") + " --skip sensor").status, 0);
  Result com = Report(Fixture("com-1289.log") + " --skip sensor");
  EXPECT_EQ(com.status, 1);
  EXPECT_NE(com.out.find("FAIL  bad checksum or cut sentences"), std::string::npos) << com.out;
}

// Eight hours of cycles outgrow the memory the report keeps: they go to a scratch file in
// $TMPDIR that nobody else can open (it is gone from the folder at once); where none can be
// made the report holds them in memory, says so, and is the same report.
TEST_F(ToolTest, ALongLogSpillsToAScratchFileOrStaysInMemory) {
  std::string log = BoardLog("long.log", "--seconds 28800");
  fs::path scratch = dir_.path() / "scratch";
  fs::create_directory(scratch);
  Result spilled = Run("TMPDIR='" + scratch.string() + "' " GPSREPORT, "'" + log + "' --json");
  ASSERT_EQ(spilled.status, 0) << spilled.err;
  EXPECT_TRUE(spilled.err.empty()) << spilled.err;
  EXPECT_TRUE(fs::is_empty(scratch));
  Result held = Run("TMPDIR='" + (dir_.path() / "missing").string() + "' " GPSREPORT, "'" + log + "' --json");
  EXPECT_EQ(held.status, 0) << held.err;
  EXPECT_EQ(held.out, spilled.out);
  EXPECT_NE(held.err.find("gpsreport: note: cannot make a scratch file in"), std::string::npos) << held.err;
  EXPECT_NE(held.err.find("held in memory"), std::string::npos) << held.err;
  EXPECT_EQ(nlohmann::json::parse(spilled.out)["time"]["cycles"], 28800);
}

}  // namespace
