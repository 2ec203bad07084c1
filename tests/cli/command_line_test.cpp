// Every program and tool, called by its full path: the usage line names the program, --help
// shows the defaults, --version answers, a usage error is "NAME: reason" with exit status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/command_line.h"
#include "temp_profile.h"

namespace {

struct Binary {
  const char* name;
  const char* path;
  const char* version;
};

const std::vector<Binary>& Binaries() {
  static const std::vector<Binary> binaries = {
#ifdef BIN_NANDWRIGHT
      {"nandwright", BIN_NANDWRIGHT, "1.0"},
#endif
#ifdef BIN_GPSPROBE
      {"gpsprobe", BIN_GPSPROBE, "1.0"},
#endif
#ifdef BIN_CTLWRIGHT
      {"ctlwright", BIN_CTLWRIGHT, "0.2"},
#endif
#ifdef BIN_FWDPACK
      {"fwdpack", BIN_FWDPACK, plat::cli::kToolsVersion},
#endif
#ifdef BIN_NANDIMG
      {"nandimg", BIN_NANDIMG, plat::cli::kToolsVersion},
#endif
#ifdef BIN_GPSBOARD
      {"gpsboard", BIN_GPSBOARD, plat::cli::kToolsVersion},
#endif
#ifdef BIN_PMCSIM
      {"pmcsim", BIN_PMCSIM, plat::cli::kToolsVersion},
#endif
#ifdef BIN_GPSREPORT
      {"gpsreport", BIN_GPSREPORT, plat::cli::kToolsVersion},
#endif
#ifdef BIN_CUTSWEEP
      {"cutsweep", BIN_CUTSWEEP, plat::cli::kToolsVersion},
#endif
  };
  return binaries;
}

const Binary* Find(const std::string& name) {
  for (const Binary& b : Binaries())
    if (name == b.name) return &b;
  return nullptr;
}

struct Outcome {
  int status = -1;
  std::string out;  // stdout and stderr
};

// `shell` runs first in the binary's shell ("ulimit -f 8; "); the shell keeps the signals'
// defaults, so a write past a file size limit ends a binary that does not ignore SIGXFSZ.
Outcome Call(const Binary& binary, const std::string& args, const std::string& shell = "") {
  Outcome run;
  std::string command = shell + "'" + binary.path + "' " + args + " 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CommandLine, EveryBinaryNamesItselfAnswersVersionAndExitsTwoOnAUsageError) {
  ASSERT_EQ(Binaries().size(), 9u) << "every program and tool is built";
  for (const Binary& b : Binaries()) {
    SCOPED_TRACE(b.name);
    Outcome help = Call(b, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Has(help.out, std::string("Usage: ") + b.name + " ")) << help.out;
    EXPECT_FALSE(Has(help.out, b.path)) << "the usage line shows the name, not the path";
    EXPECT_TRUE(Has(help.out, "--version"));
    EXPECT_TRUE(Has(help.out, "2 ")) << "the exit status of a usage error is told";

    Outcome version = Call(b, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(b.name) + " " + b.version + "\n");

    Outcome bad = Call(b, "--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out.rfind(std::string(b.name) + ": ", 0), 0u) << bad.out;
    EXPECT_TRUE(Has(bad.out, "Run with --help")) << bad.out;
  }
}

TEST(CommandLine, UsageErrorsOfEachBinary) {
  testing_support::TempDir dir;
  const std::string missing = "'" + (dir.path() / "no-such-folder" / "end.png").string() + "'";
  const std::string device = "--device '" + (dir.path() / "device").string() + "' ";
  const std::string nmea = "'" + (dir.path() / "one.log").string() + "'";
  std::ofstream(dir.path() / "one.log") << "$GPGGA,1*00\r\n";
  struct Case {
    const char* binary;
    std::string args;
    const char* message;  // in the output
  };
  const std::vector<Case> cases = {
      {"nandwright", device + "--speed abc", "nandwright: --speed: a number greater than 0"},
      {"nandwright", device + "--speed 0", "--speed: a number greater than 0"},
      {"nandwright", device + "--speed -2", "--speed: a number greater than 0"},
      {"nandwright", device + "--speed nan", "--speed: a number greater than 0"},
      {"nandwright", device + "--speed inf", "--speed: a number greater than 0"},
      {"nandwright", device + "--speed 1e999", "--speed: a number greater than 0"},
      {"nandwright", device + "--shot " + missing, "nandwright: --shot: no such folder: "},
      {"gpsprobe", device + "--shot " + missing, "gpsprobe: --shot: no such folder: "},
      {"ctlwright", device + "--speed 2x", "ctlwright: --speed: a number greater than 0"},
      {"gpsboard", "", "gpsboard: give --pty or --device PATH"},
      {"gpsboard", "--pty --speed abc", "gpsboard: --speed: a number greater than 0"},
      {"gpsboard", "--pty --baud 5", "gpsboard: --baud"},
      {"gpsboard", "--pty --replay /no/such.log", "gpsboard: --replay"},
      {"gpsboard", "--write-log x.log --seconds 0", "gpsboard: --seconds"},
      {"gpsboard", "--write-log x.log --pty", "gpsboard: --pty excludes --write-log"},
      {"gpsboard", "--write-log x.log --replay " + nmea, "gpsboard: --write-log writes the live cycle"},
      {"gpsboard", "--pty --weak-prn 7,x", "gpsboard: --weak-prn"},
      {"pmcsim", "", "pmcsim: give --pty or --device PATH"},
      {"pmcsim", "--pty --speed 0", "pmcsim: --speed: a number greater than 0"},
      {"pmcsim", "--pty --version-length 9", "pmcsim: --version-length"},
      {"fwdpack", "", "fwdpack: A subcommand is required"},
      {"fwdpack", "info", "fwdpack: FILE is required"},
      {"fwdpack", "--bogus", "fwdpack: unknown option --bogus"},
      {"fwdpack", "bogus", "fwdpack: unknown subcommand bogus (create, sign, info, verify"},
      {"fwdpack", "info --bogus", "fwdpack: unknown option --bogus"},
      {"fwdpack", "info /no/such.fwd", "fwdpack: FILE: File does not exist: /no/such.fwd"},
      {"fwdpack", "verify /no/such.fwd", "fwdpack: FILE: File does not exist: /no/such.fwd"},
      {"fwdpack", "create x.fwd --os /no/such", "fwdpack: --os: Directory does not exist: /no/such"},
      {"fwdpack", "create x.fwd --os . --version 'Gr\xc3\xb6\xc3\x9f" "e'", "fwdpack: --version: at most 19 printable ASCII"},
      {"nandimg", "bogus", "nandimg: unknown subcommand bogus (create, info, read, map)"},
      {"nandimg", "info /no/such.img", "nandimg: IMG: File does not exist: /no/such.img"},
      {"cutsweep", "--bogus", "cutsweep: unknown option --bogus"},
      {"cutsweep", "/no/such.fwd", "cutsweep: PACKAGE: File does not exist: /no/such.fwd"},
      {"gpsreport", "--bogus", "gpsreport: unknown option --bogus"},
      {"gpsreport", "/no/such.log", "gpsreport: "},
      {"nandwright", device + "--bogus", "nandwright: unknown option --bogus"},
      {"nandimg", "read /dev/null nk3 -o x.bin", "nandimg: REGION: unknown region 'nk3' (nand, mboot"},
      {"nandimg", "create x.img --bad 4-2", "nandimg: --bad: "},
      {"gpsreport", "", "gpsreport: LOG is required"},
      {"gpsreport", "x.log --volts 3.6:3.0", "gpsreport: --volts: give MIN:MAX in volts"},
      {"gpsreport", "x.log --skip fix", "gpsreport: --skip"},
      {"gpsreport", "x.log --strong-snr 100", "gpsreport: --strong-snr"},
  };
  for (const Case& c : cases) {
    const Binary* b = Find(c.binary);
    ASSERT_TRUE(b) << c.binary;
    SCOPED_TRACE(std::string(c.binary) + " " + c.args);
    Outcome run = Call(*b, c.args);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    EXPECT_FALSE(Has(run.out, "0000000")) << "no long range texts";
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "device")) << "a usage error makes no profile";
}

// Files of the wrong kind: refused with a line a person can read, and nothing made.
TEST(CommandLine, AFileOfTheWrongKindIsRefusedReadably) {
  testing_support::TempDir dir;
  const std::filesystem::path picture = dir.path() / "picture.png";
  {
    std::ofstream out(picture, std::ios::binary);
    out << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x01\x02\x03\xff", 20);
  }
  const std::string device = "--device '" + (dir.path() / "device").string() + "' --display headless ";
  struct Case {
    const char* binary;
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"nandwright", device + "--input '" + picture.string() + "'", "line 1: unknown command '\\x89PNG"},
      {"gpsprobe", device + "--input '" + picture.string() + "'", "line 1: unknown command '\\x89PNG"},
      {"gpsboard", "--pty --replay '" + picture.string() + "'", "picture.png is not an NMEA log"},
      {"gpsreport", "'" + picture.string() + "'", "picture.png is not an NMEA 0183 log"},
      {"fwdpack", "info '" + picture.string() + "'", "fwdpack: info: truncated package"},
  };
  for (const Case& c : cases) {
    const Binary* b = Find(c.binary);
    ASSERT_TRUE(b) << c.binary;
    SCOPED_TRACE(std::string(c.binary) + " " + c.args);
    Outcome run = Call(*b, c.args);
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    for (unsigned char ch : run.out) EXPECT_TRUE(ch >= ' ' || ch == '\n') << "raw bytes in: " << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "device")) << "a bad script makes no profile";
}

// The names in `dir` that start with `name`: the file itself and any temporary of it.
std::vector<std::string> Leftovers(const std::filesystem::path& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string file = entry.path().filename().string();
    if (file.rfind(name, 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The sample OS images (an NK image of 600 KiB that boots) in DIR/os, packed into PACKAGE.
bool MakePackage(const std::filesystem::path& dir, const std::filesystem::path& package) {
  const std::string os = "'" + (dir / "os").string() + "'";
  const std::string images = "python3 " SAMPLE_IMAGES " " + os + " '" + (dir / "app").string() +
                             "' --nk-size 614400 --app-files 1 >/dev/null 2>&1";
  if (std::system(images.c_str()) != 0) return false;
  return Call(*Find("fwdpack"), "create '" + package.string() + "' --os " + os).status == 0;
}

// A sweep whose cuts all fall before the A/B part does not claim "100.0 % booting".
TEST(CommandLine, CutsweepWithoutACutInTheABPartSaysSo) {
  testing_support::TempDir dir;
  const std::filesystem::path package = dir.path() / "p.fwd";
  ASSERT_TRUE(MakePackage(dir.path(), package));
  Outcome run = Call(*Find("cutsweep"), "'" + package.string() + "' --from 0 --to 0 --json '" +
                                            (dir.path() / "r.json").string() + "'");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "cutsweep: no cut in the A/B part; recovery 100.0 % complete")) << run.out;
  EXPECT_FALSE(Has(run.out, "% booting")) << run.out;
}

// Host faults and output paths: a file size limit (a full disk as a test can make it), an
// output in a folder where no file can be made, a folder given for a file. Each binary
// fails with the reason (the programs: a [host] line, and go on as the device would) before
// or instead of its work, never by the signal, and leaves no file or temporary behind.
TEST(CommandLine, HostFaultsAndOutputPathsOfEveryBinary) {
  testing_support::TempDir dir;
  const std::filesystem::path d = dir.path();
  auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
  // Inputs, made without a limit: OS images, their package, a flash image, a log, scripts.
  const std::filesystem::path package = d / "in.fwd", image = d / "in.img", log = d / "in.log";
  ASSERT_TRUE(MakePackage(d, package));
  ASSERT_EQ(Call(*Find("nandimg"), "create " + q(image)).status, 0);
  ASSERT_EQ(Call(*Find("gpsboard"), "--write-log " + q(log) + " --seconds 60").status, 0);
  std::filesystem::create_directories(d / "card" / "fs" / "SD Card");
  std::filesystem::copy_file(package, d / "card" / "fs" / "SD Card" / "KXMT50FWDATA.FWD");
  WriteText(d / "flash.script", "until \"[host] the host's file size limit is reached\" 600000\nquit\n");
  WriteText(d / "quit.script", "quit\n");
  // 4 KiB in sh's 512-byte blocks; a shot gets 512 bytes; nandwright and cutsweep get 4 MiB,
  // room for the package and its images but not for the flash image.
  const std::string limit = "ulimit -f 8; ";
  const std::string headless = "--display headless --speed 20 ";
  const std::string unwritable = "/proc/devsw-cli-test";  // no file can be made there, not even by root
  // pmcsim serves until Ctrl-C: under the limit in a subshell of its own, it takes a download
  // of 3000 bytes from ctlwright (which then shows its error), then gets its Ctrl-C.
  const std::filesystem::path pmcDevice = d / "pmc-dev", pmcPty = d / "pmcsim.pty", pmcErr = d / "pmcsim.err";
  std::filesystem::create_directories(pmcDevice / "fs" / "SD Card");
  WriteText(pmcDevice / "fs" / "SD Card" / "PMC_APP.bin", std::string(3000, 'P'));
  WriteText(d / "download.script", "press 1002\nexpect 1005 OK 20000\npress 1001\nexpect 1005 Error 60000\npress 1004\n");
  const std::string pmcDownload =
      "--pty --speed 20 --out " + q(d / "pmc.bin") + ") >" + q(pmcPty) + " 2>" + q(pmcErr) +
      " & pid=$!; i=0; while [ ! -s " + q(pmcPty) + " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; '" +
      Find("ctlwright")->path + "' " + headless + "--device " + q(pmcDevice) + " --com3 \"$(head -n 1 " + q(pmcPty) +
      ")\" --input " + q(d / "download.script") + " >/dev/null 2>&1; kill -INT $pid; wait $pid; s=$?; cat " + q(pmcErr) +
      "; exit $s";

  struct Case {
    const char* binary;
    std::string shell;  // "" or the limit
    std::string args;
    int status;
    std::string message;
    std::string output;  // a file name in d that must not be left, nor any temporary of it
  };
  const std::vector<Case> cases = {
      // A file size limit.
      {"nandwright", "ulimit -f 8192; ", headless + "--device " + q(d / "card") + " --input " + q(d / "flash.script"), 0,
       "[host] the host's file size limit is reached: cannot write the flash image in " + (d / "card").string(),
       "nand.img"},
      {"gpsprobe", "ulimit -f 1; ", headless + "--device " + q(d / "dev") + " --input " + q(d / "quit.script") + " --shot " +
                              q(d / "probe.png"),
       0, "[host] --shot: cannot write " + (d / "probe.png").string() + ": File too large", "probe.png"},
      {"ctlwright", "ulimit -f 1; ", headless + "--device " + q(d / "dev") + " --input " + q(d / "quit.script") + " --shot " +
                               q(d / "ctl.png"),
       0, "[host] --shot: cannot write " + (d / "ctl.png").string() + ": File too large", "ctl.png"},
      {"fwdpack", limit, "create " + q(d / "out.fwd") + " --os " + q(d / "os"), 1,
       "fwdpack: create: cannot write " + (d / "out.fwd").string() + ": File too large", "out.fwd"},
      {"nandimg", limit, "create " + q(d / "new.img"), 1, "cannot fill " + (d / "new.img").string() + ": File too large",
       "new.img"},
      {"nandimg", limit, "read " + q(image) + " nk1 -o " + q(d / "nk1.bin"), 1,
       "nandimg: cannot write " + (d / "nk1.bin").string() + ": File too large", "nk1.bin"},
      {"nandimg", limit, "map " + q(image) + " -o " + q(d / "map.png"), 1,
       "nandimg: cannot write " + (d / "map.png").string() + ": ", "map.png"},
      {"cutsweep", "ulimit -f 8192; ", q(package) + " --work " + q(d / "work"), 1,
       "cutsweep: cannot fill " + (d / "work" / "before.img").string() + ": File too large", "before.img"},
      {"gpsboard", limit, "--write-log " + q(d / "live.log") + " --seconds 60", 1,
       "gpsboard: cannot write " + (d / "live.log").string() + ": File too large", "live.log"},
      {"gpsreport", limit, q(log) + " -o " + q(d / "report.png"), 2,
       "gpsreport: cannot write " + (d / "report.png").string() + ": ", "report.png"},
      {"pmcsim", "(ulimit -f 1; exec ", pmcDownload, 1,
       "pmcsim: cannot write " + (d / "pmc.bin").string() + ": File too large (1 of 1 received images not written)", "pmc.bin"},
      // An output where no file can be made, or a folder for a file: refused before the work.
      {"nandwright", "", headless + "--device " + q(d / "dev") + " --log " + unwritable + ".log", 2,
       "nandwright: --log: cannot write in /proc", ""},
      {"gpsprobe", "", headless + "--device " + q(d / "dev") + " --shot " + unwritable + ".png", 2,
       "gpsprobe: --shot: cannot write in /proc", ""},
      {"ctlwright", "", headless + "--device " + q(d / "dev") + " --log " + q(d), 2, "ctlwright: --log: " + d.string() + " is a folder", ""},
      {"fwdpack", "", "create " + unwritable + ".fwd --os " + q(d / "os"), 2, "fwdpack: OUT: cannot write in /proc", ""},
      {"fwdpack", "", "create " + q(d) + " --os " + q(d / "os"), 2, "fwdpack: OUT: " + d.string() + " is a folder", ""},
      {"nandimg", "", "read " + q(image) + " nk1 -o " + q(d), 2, "nandimg: --output: " + d.string() + " is a folder", ""},
      {"nandimg", "", "map " + q(image) + " -o " + unwritable + ".png", 2, "nandimg: --output: cannot write in /proc", ""},
      {"cutsweep", "", q(package) + " --work " + unwritable + "/work", 2, "cutsweep: --work: cannot write in /proc", ""},
      {"cutsweep", "", q(package) + " --json " + unwritable + ".json", 2, "cutsweep: --json: cannot write in /proc", ""},
      {"cutsweep", "", q(package) + " --png " + q(d), 2, "cutsweep: --png: " + d.string() + " is a folder", ""},
      {"gpsboard", "", "--write-log " + unwritable + ".log", 2, "gpsboard: --write-log: cannot write in /proc", ""},
      {"gpsreport", "", q(log) + " -o " + unwritable + ".png", 2, "gpsreport: --output: cannot write in /proc", ""},
      {"pmcsim", "", "--pty --out " + unwritable + "/pmc.bin", 2, "pmcsim: --out: cannot write in /proc", ""},
      {"pmcsim", "", "--pty --out " + q(d), 2, "pmcsim: --out: " + d.string() + " is a folder", ""},
  };
  for (const Case& c : cases) {
    const Binary* b = Find(c.binary);
    ASSERT_TRUE(b) << c.binary;
    SCOPED_TRACE(c.shell + c.binary + " " + c.args);
    Outcome run = Call(*b, c.args, c.shell);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    if (!c.output.empty()) {
      EXPECT_EQ(Leftovers(d, c.output), std::vector<std::string>{});
    }
  }
}

// --log on a full disk or past a file size limit: the first failed write is said once on
// stderr, with the file and the reason, and that line and every one after it reach stderr;
// the exit status is the work's. In sh's 512-byte blocks: `ulimit -f 1` cuts nandwright's log
// after its first lines, `ulimit -f 0` fails the first line.
TEST(CommandLine, ALogThatCannotBeWrittenGoesOnOnStderr) {
  testing_support::TempDir dir;
  const std::filesystem::path d = dir.path();
  auto q = [](const std::filesystem::path& p) { return "'" + p.string() + "'"; };
  WriteText(d / "quit.script", "quit\n");
  // Until the box that says no package is there: by then the log holds more than the
  // 512 bytes of `ulimit -f 1` at any speed of the build.
  WriteText(d / "wait.script", "until \"SD카드에 업그레이드 파일이\" 600000\nquit\n");
  struct Case {
    const char* binary;
    std::string shell;
    const char* script;
    std::string log;  // the --log FILE
    std::string reason;
  };
  const std::string full = "/dev/full";
  const std::vector<Case> cases = {
      {"nandwright", "", "wait.script", full, "No space left on device"},
      {"gpsprobe", "", "quit.script", full, "No space left on device"},
      {"ctlwright", "", "quit.script", full, "No space left on device"},
      {"nandwright", "ulimit -f 1; ", "wait.script", (d / "nandwright.log").string(), "File too large"},
      {"gpsprobe", "ulimit -f 0; ", "quit.script", (d / "gpsprobe.log").string(), "File too large"},
      {"ctlwright", "ulimit -f 0; ", "quit.script", (d / "ctlwright.log").string(), "File too large"},
  };
  for (const Case& c : cases) {
    // The TSan runtime writes a scratch file of its own before main: under a zero file size
    // limit a TSan build never starts.
    if (kThreadSanitizer && c.shell.find("ulimit -f 0") != std::string::npos) continue;
    const Binary* b = Find(c.binary);
    ASSERT_TRUE(b) << c.binary;
    SCOPED_TRACE(c.shell + c.binary + " --log " + c.log);
    const std::filesystem::path device = d / (std::string(c.binary) + (c.log == full ? "-full" : "-limit"));
    Outcome run = Call(*b, "--display headless --speed 20 --device " + q(device) + " --input " + q(d / c.script) +
                               " --log " + q(c.log), c.shell);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string notice = "[host] --log: cannot write " + c.log + ": " + c.reason;
    const size_t at = run.out.find(notice);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(notice, at + 1), std::string::npos) << "said once\n" << run.out;
    // Nothing lost: each line is in the file, or on stderr (the one the file cut short too).
    std::string written;
    if (c.log != full) {
      std::ifstream in(c.log, std::ios::binary);
      written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string first = "[host] " + std::string(c.binary) + " on device " + device.string();
    EXPECT_TRUE(Has(written + run.out, first + " (display headless")) << written << "\n--- stderr:\n" << run.out;
    EXPECT_TRUE(Has(run.out.substr(at), "[host] power-off (scripted quit) (exit status 0)")) << run.out;
    if (written.empty() || written.back() == '\n') continue;
    const std::string cut = written.substr(written.rfind('\n') + 1);
    EXPECT_TRUE(Has(run.out.substr(at), "\n" + cut)) << "the line the limit cut: " << cut << "\n" << run.out;
  }
}

TEST(CommandLine, HelpShowsTheDefaults) {
  struct Case {
    const char* binary;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"nandwright", {"--device TEXT=./device", "--speed FLOAT:POSITIVE=1", "(default: stderr)", "(default: none)"}},
      {"gpsprobe", {"(default: sim)"}},
      {"gpsboard", {"--baud UINT:UINT in [300 - 921600]=9600", "--speed FLOAT:POSITIVE=1", "--seed UINT=1"}},
      {"pmcsim", {"--out TEXT=device/sim/pmc-received.bin", "--speed FLOAT:POSITIVE=1", "--version-length UINT:INT in [0 - 8]=8"}},
      {"gpsboard", {"--seconds INT:INT in [1 - 864000]=600", "--fix-after FLOAT:NONNEGATIVE=0", "--weak-snr INT:INT in [1 - 99]=20"}},
      {"gpsreport", {"--fix-within FLOAT:NONNEGATIVE=60", "--volts TEXT:MIN:MAX=3.0:3.6", "--strong-snr INT:INT in [0 - 99]=30",
                     "--min-strong INT:INT in [0 - 99]=4", "--max-errors FLOAT:FLOAT in [0 - 100]=1"}},
  };
  for (const Case& c : cases) {
    const Binary* b = Find(c.binary);
    ASSERT_TRUE(b) << c.binary;
    Outcome help = Call(*b, "--help");
    for (const std::string& part : c.parts) EXPECT_TRUE(Has(help.out, part)) << c.binary << ": " << part << "\n" << help.out;
  }
}

}  // namespace
