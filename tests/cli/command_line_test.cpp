// Every program and tool, called by its full path: the usage line names the program, --help
// shows the defaults, --version answers, a usage error is "NAME: reason" with exit status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

Outcome Call(const Binary& binary, const std::string& args) {
  Outcome run;
  std::string command = std::string("'") + binary.path + "' " + args + " 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CommandLine, EveryBinaryNamesItselfAnswersVersionAndExitsTwoOnAUsageError) {
  ASSERT_EQ(Binaries().size(), 8u) << "every program and tool is built";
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
      {"gpsboard", "--write-log x.log --replay /dev/null", "gpsboard: --write-log writes the live cycle"},
      {"gpsboard", "--pty --weak-prn 7,x", "gpsboard: --weak-prn"},
      {"pmcsim", "", "pmcsim: give --pty or --device PATH"},
      {"pmcsim", "--pty --speed 0", "pmcsim: --speed: a number greater than 0"},
      {"pmcsim", "--pty --version-length 9", "pmcsim: --version-length"},
      {"fwdpack", "", "fwdpack: A subcommand is required"},
      {"fwdpack", "info", "fwdpack: FILE is required"},
      {"nandimg", "read /dev/null nk3 -o x.bin", "nandimg: REGION: unknown region 'nk3' (boot, mboot"},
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
