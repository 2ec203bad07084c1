// create refuses bad input with a reason and leaves no package behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "package_fixture.h"

namespace fwdpack_test {
namespace {

namespace fs = std::filesystem;

// Runs each bad input through create and expects exit status 1, the given reason somewhere in the
// error output, and neither a package nor its .part file left on disk.
TEST_F(FwdpackInputs, BadInputFailsWithoutLeavingAPackage) {
  struct Case {
    const char* what;
    // A function rather than a ready list, because many cases plant their bad file while building
    // the arguments, and that must happen after SetUp() has run for the case.
    std::function<std::vector<std::string>()> args;
    std::string reason;
  };
  const std::string out = package().string();
  const Case cases[] = {
      {"nothing to pack", [&] { return std::vector<std::string>{"create", out}; }, "nothing to pack"},
      {"missing OS folder", [&] { return std::vector<std::string>{"create", out, "--os", dir("none").string()}; },
       "not a folder"},
      {"OS folder without images",
       [&] {
         // The folder exists but holds nothing create knows as an image, which is a different
         // refusal from the missing folder above.
         WriteBytes(dir("other") / "readme.txt", "x");
         return std::vector<std::string>{"create", out, "--os", dir("other").string()};
       },
       "none of the image files"},
      {"two files for one image",
       [&] {
         // Differs only in case from the fixture's NK.NB0, so both files claim the same image.
         // This needs a host file system that tells the two names apart.
         WriteBytes(os() / "nk.nb0", "y");
         return std::vector<std::string>{"create", out, "--os", os().string()};
       },
       "name the image NK.NB0"},
      {"unreadable application file",
       [&] {
         // The link's target is never created, so the link dangles and is not a regular file.
         fs::create_symlink(dir("gone"), app() / "KR" / "link.txt");
         return std::vector<std::string>{"create", out, "--app", app().string()};
       },
       "link.txt is not a regular file"},
      {"empty application file",
       [&] {
         WriteBytes(app() / "empty.dat", "");
         return std::vector<std::string>{"create", out, "--app", app().string()};
       },
       "is empty"},
      {"output folder missing",
       [&] {
         return std::vector<std::string>{"create", dir("no/such/p.fwd").string(), "--os", os().string()};
       },
       "cannot write"},
      {"output is a folder",
       [&] {
         fs::create_directories(dir("taken"));
         return std::vector<std::string>{"create", dir("taken").string(), "--os", os().string()};
       },
       "cannot write"},
      {"version too long",
       [&] { return std::vector<std::string>{"create", out, "--os", os().string(), "--version", std::string(20, 'v')}; },
       "--version"},
      {"version not ASCII",
       [&] { return std::vector<std::string>{"create", out, "--os", os().string(), "--version", "버전 1"}; },
       "printable ASCII"},
  };
  // gtest runs SetUp() once per test, not per case, so the loop calls it again. Deleting os and
  // app at the end keeps a planted file, such as empty.dat, from causing the refusal of the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ToolResult r = RunTool(c.args());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(package()));
    EXPECT_FALSE(fs::exists(out + ".part"));
    fs::remove_all(temp_.path() / "os");
    fs::remove_all(temp_.path() / "app");
  }
}

TEST_F(FwdpackInputs, OtherFilesBesideTheImagesAreNamedAndLeftOut) {
  WriteBytes(os() / "notes.txt", "x");
  ToolResult r = RunTool({"create", package().string(), "--os", os().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ignoring notes.txt"), std::string::npos) << r.err;
  // A ZIP archive stores entry names uncompressed, so a packed notes.txt would show up in the raw
  // bytes.
  EXPECT_EQ(ReadBytes(package()).find("notes.txt"), std::string::npos);
}

TEST_F(FwdpackInputs, AnExistingPackageIsReplaced) {
  // The old file is 1 MiB, larger than the new package. If create wrote over its front without
  // cutting it, the size would stay at 1048576 bytes and the last check would fail.
  WriteBytes(package(), std::string(1 << 20, 'o'));
  ASSERT_EQ(RunTool({"create", package().string(), "--app", app().string()}).status, 0);
  EXPECT_EQ(RunTool({"verify", package().string()}).status, 0);
  EXPECT_LT(fs::file_size(package()), 1u << 20);
}

// A malformed command line exits with 2, where input that create refuses exits with 1. The lists
// cover no command, a missing argument, an unknown command and one argument too many.
TEST(FwdpackCommandLine, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"create"}, {"info"}, {"pack", "x"}, {"verify", "a", "b"}}) {
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << ": " << r.err;
  }
}

}  // namespace
}  // namespace fwdpack_test

namespace fwdpack_test {
namespace {

// Ready-made archives go into the package byte for byte, and only when the updater would
// take the package.
TEST_F(FwdpackInputs, ReadyMadeArchivesAreCheckedAsVerifyChecksThem) {
  const std::string image = NkImage(Noise(5000, 11));
  // These locals hide the fixture's os() and app(), hence this->os() further down. The second
  // entry's folder and file are in lower case, and the archive must be accepted all the same.
  const std::string os = MakeZip({{"FLASH DATA/NK.NB0", image}, {"flash data/mboot.nb0", image, 0}});
  const std::string app = MakeZip({{"Application Data/KR/", ""}, {"Application Data/KR/a.txt", "a"}});
  WriteBytes(dir("os.zip"), os);
  WriteBytes(dir("app.zip"), app);
  ToolResult r = RunTool({"create", package().string(), "--os-zip", dir("os.zip").string(), "--app-zip",
                          dir("app.zip").string(), "--version", "ZIP-1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The folder entry KR/ counts as well: with a.txt it makes the two application files.
  EXPECT_NE(r.out.find("2 OS image(s), 2 application file(s)"), std::string::npos) << r.out;
  const std::string bytes = ReadBytes(package());
  // Comparing inside EXPECT_TRUE keeps a failure from printing two binary strings.
  EXPECT_TRUE(bytes == AssemblePackageWithVersion(os, app, "ZIP-1")) << "header, then both archives as given";
  EXPECT_EQ(RunTool({"verify", package().string()}).status, 0);

  // Mixed with a folder for the other side.
  r = RunTool({"create", dir("mixed.fwd").string(), "--os", this->os().string(), "--app-zip", dir("app.zip").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RunTool({"verify", dir("mixed.fwd").string()}).status, 0);

  struct Case {
    const char* what;
    std::string os, app;
    std::string reason;
  };
  // Each case breaks one rule. In the second, what follows "Application Data/" is
  // "/Windows/x.txt", which begins with a separator. An archive without entries still has its end
  // record, so its string is not empty and the option is passed.
  const Case refused[] = {
      {"other image name", MakeZip({{"FLASH DATA/nk.bin", image}}), "",
       "OS archive: entry \"FLASH DATA/nk.bin\" is not one of the image names"},
      {"name outside \\NAND Flash", "", MakeZip({{"Application Data//Windows/x.txt", "x"}}), "starts with a separator"},
      {"not a ZIP archive", std::string(300, 'z'), "", "OS archive: not a readable ZIP archive"},
      {"empty archive", MakeZip({}), "", "empty package"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"create", dir("refused.fwd").string()};
    // An empty string means that this side is left off the command line.
    if (!c.os.empty()) {
      WriteBytes(dir("bad-os.zip"), c.os);
      args.insert(args.end(), {"--os-zip", dir("bad-os.zip").string()});
    }
    if (!c.app.empty()) {
      WriteBytes(dir("bad-app.zip"), c.app);
      args.insert(args.end(), {"--app-zip", dir("bad-app.zip").string()});
    }
    ToolResult bad = RunTool(args);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(c.reason), std::string::npos) << bad.err;
    // The cases share one output path, so a package left by one would also fail the later ones.
    EXPECT_FALSE(fs::exists(dir("refused.fwd")));
    EXPECT_FALSE(fs::exists(dir("refused.fwd.part")));
  }

  ToolResult both = RunTool({"create", dir("both.fwd").string(), "--os", this->os().string(), "--os-zip",
                             dir("os.zip").string()});
  // Giving both sources for the OS side is refused with 1, as bad input, not with the usage status
  // 2.
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("either --os DIR or --os-zip FILE"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace fwdpack_test
