// The shell commands of the package tool's README, run as written: the signing workflow,
// the CA with a signing certificate and a CRL, and the check of a signature by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "package_fixture.h"
#include "program_run.h"

namespace fwdpack_test {
namespace {

namespace fs = std::filesystem;

// The pass phrase every prompt gets (openssl asks twice for a new one).
constexpr const char* kPassPhrase = "readme pass phrase";
constexpr int kPhraseLines = 8;

// The text of each ```sh block of a Markdown file.
std::vector<std::string> ShellBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  std::istringstream lines(markdown);
  std::string line, block;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      blocks.push_back(block);
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

// A comment that starts outside quotes ends the command.
std::string WithoutComment(const std::string& line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ')) {
      std::string kept = line.substr(0, i);
      while (!kept.empty() && kept.back() == ' ') kept.pop_back();
      return kept;
    }
  }
  return line;
}

// The groups of a block: each comment line starts one (its heading), then its commands,
// continuation lines joined.
struct CommandGroup {
  std::string heading;
  std::vector<std::string> commands;
};
std::vector<CommandGroup> Groups(const std::string& block) {
  std::vector<CommandGroup> groups(1);
  std::istringstream lines(block);
  std::string line, command;
  while (std::getline(lines, line)) {
    if (command.empty() && line.rfind("#", 0) == 0) {
      groups.push_back({line, {}});
      continue;
    }
    if (!line.empty() && line.back() == '\\') {
      command += line.substr(0, line.size() - 1);
      continue;
    }
    command = WithoutComment(command + line);
    if (!command.empty()) groups.back().commands.push_back(command);
    command.clear();
  }
  return groups;
}

std::vector<std::string> Commands(const std::vector<CommandGroup>& groups) {
  std::vector<std::string> all;
  for (const CommandGroup& g : groups) all.insert(all.end(), g.commands.begin(), g.commands.end());
  return all;
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ReadmeCommands : public FwdpackInputs {
 protected:
  void SetUp() override {
    FwdpackInputs::SetUp();
    std::string phrases;
    for (int i = 0; i < kPhraseLines; ++i) phrases += std::string(kPassPhrase) + "\n";
    WriteBytes(dir("phrases"), phrases);
    for (const std::string& block : ShellBlocks(ReadBytes(FWDPACK_README))) {
      if (!Holds(block, "openssl ")) continue;
      if (Holds(block, "cms -verify")) {
        byHand_ = Groups(block);
      } else if (Holds(block, "-gencrl")) {
        authority_ = Groups(block);
      } else if (Holds(block, "fwdpack create")) {
        workflow_ = Groups(block);
      } else {
        ADD_FAILURE() << "a block of openssl commands this test does not run:\n" << block;
      }
    }
    ASSERT_FALSE(byHand_.empty() || authority_.empty() || workflow_.empty()) << "the README's blocks were not found";
  }

  // Runs the commands in `folder` with sh, stopping at the first that fails. fwdpack is the
  // built one; each command reads the pass phrases from its standard input, in a session
  // without a terminal (so that openssl and fwdpack ask there).
  testing_support::ProgramRun Run(const fs::path& folder, const std::vector<std::string>& commands) {
    const char* tools = std::getenv("DEVSW_TEST_TOOLS");
    const fs::path bin = fs::absolute(fs::path(tools ? tools : ".") / "bin");
    std::string script = "set -e\ncd '" + folder.string() + "'\nPATH='" + bin.string() + "':$PATH\n";
    for (const std::string& c : commands) script += c + " < '" + dir("phrases").string() + "'\n";
    WriteBytes(folder / "commands.sh", script);
    return testing_support::RunProgram("setsid -w sh '" + (folder / "commands.sh").string() + "'");
  }

  std::vector<CommandGroup> byHand_, authority_, workflow_;
};

// The five commands, then the check by hand of the package they made.
TEST_F(ReadmeCommands, SigningWorkflowAndTheCheckByHand) {
  const fs::path work = dir("workflow");
  fs::create_directories(work / "device" / "fs" / "Windows");
  fs::copy(os(), work / "images", fs::copy_options::recursive);
  fs::copy(app(), work / "appdata", fs::copy_options::recursive);
  testing_support::ProgramRun r = Run(work, Commands(workflow_));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Holds(r.out, "(verified), security version 4")) << r.out;
  EXPECT_EQ(ReadBytes(work / "device/fs/Windows/fwkeyring.pem"), ReadBytes(work / "ca.pem"));

  // The package as the workflow signed it, and signed again by a certificate for code
  // signing only (which openssl's default purpose, an e-mail signer, would refuse).
  const std::vector<std::vector<std::string>> packages = {
      {"cp KXMT50FWDATA.FWD pkg.fwd"},
      {"openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout code.key -out code.pem -days 1 "
       "-subj /CN=Code -CA ca.pem -CAkey ca.key -addext basicConstraints=CA:FALSE "
       "-addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning",
       "fwdpack sign KXMT50FWDATA.FWD pkg.fwd --key code.key --cert code.pem"}};
  for (const std::vector<std::string>& make : packages) {
    SCOPED_TRACE(make.back());
    r = Run(work, make);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = Run(work, Commands(byHand_));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Holds(r.err, "CMS Verification successful")) << r.err;
  }
}

// The CA, a signing certificate and a CRL that revokes an older one: with the keyring the
// README makes of them, a package of the signing key is taken and one of the revoked key
// refused.
TEST_F(ReadmeCommands, CaSigningCertificateAndCrl) {
  const fs::path work = dir("authority");
  fs::create_directories(work);
  // old-sign.pem, the certificate the CRL revokes, is made as sign.pem is, before it.
  std::vector<std::string> commands;
  for (const CommandGroup& g : authority_) {
    if (g.heading.rfind("# Signing key", 0) == 0) {
      for (std::string c : g.commands) {
        for (std::size_t at = 0; (at = c.find("sign.", at)) != std::string::npos; at += 9) c.replace(at, 5, "old-sign.");
        commands.push_back(c);
      }
    }
    commands.insert(commands.end(), g.commands.begin(), g.commands.end());
  }
  testing_support::ProgramRun r = Run(work, commands);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = Run(work, {"openssl x509 -in old-sign.pem -noout -serial", "openssl crl -in ca.crl -noout -text"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string serial = r.out.substr(r.out.find('=') + 1, r.out.find('\n') - r.out.find('=') - 1);
  EXPECT_TRUE(Holds(r.out, "Serial Number: " + serial)) << r.out;

  ASSERT_EQ(RunTool({"create", package().string(), "--os", os().string(), "--app", app().string()}).status, 0);
  const std::string in = "'" + package().string() + "'";
  r = Run(work, {"cat ca.pem ca.crl > fwkeyring.pem",
                 "fwdpack sign " + in + " good.fwd --key sign.key --cert sign.pem",
                 "fwdpack sign " + in + " old.fwd --key old-sign.key --cert old-sign.pem",
                 "fwdpack verify good.fwd --keyring fwkeyring.pem"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Holds(r.out, "signed by \"CN=Maker Firmware Signing,O=Maker\" (verified)")) << r.out;
  r = Run(work, {"fwdpack verify old.fwd --keyring fwkeyring.pem"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Holds(r.err, "certificate revoked")) << r.err;
}

}  // namespace
}  // namespace fwdpack_test
