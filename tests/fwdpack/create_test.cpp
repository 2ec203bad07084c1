// create refuses bad input with a reason and leaves no package behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "package_fixture.h"

namespace fwdpack_test {
namespace {

namespace fs = std::filesystem;

TEST_F(FwdpackInputs, BadInputFailsWithoutLeavingAPackage) {
  struct Case {
    const char* what;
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
         WriteBytes(dir("other") / "readme.txt", "x");
         return std::vector<std::string>{"create", out, "--os", dir("other").string()};
       },
       "none of the image files"},
      {"two files for one image",
       [&] {
         WriteBytes(os() / "nk.nb0", "y");
         return std::vector<std::string>{"create", out, "--os", os().string()};
       },
       "name the image NK.NB0"},
      {"unreadable application file",
       [&] {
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
  EXPECT_EQ(ReadBytes(package()).find("notes.txt"), std::string::npos);
}

TEST_F(FwdpackInputs, AnExistingPackageIsReplaced) {
  WriteBytes(package(), std::string(1 << 20, 'o'));
  ASSERT_EQ(RunTool({"create", package().string(), "--app", app().string()}).status, 0);
  EXPECT_EQ(RunTool({"verify", package().string()}).status, 0);
  EXPECT_LT(fs::file_size(package()), 1u << 20);
}

TEST(FwdpackCommandLine, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"create"}, {"info"}, {"pack", "x"}, {"verify", "a", "b"}}) {
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << ": " << r.err;
  }
}

}  // namespace
}  // namespace fwdpack_test
