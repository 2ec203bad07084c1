// Files written for the user are whole or absent: a failed writer leaves nothing, and the
// end of the program waits for a file under way.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sys/process.h"
#include "platform/sys/whole_file.h"
#include "temp_profile.h"

namespace {

namespace sfs = std::filesystem;

// A missing file gives an empty string, the same as an empty file, so the tests count the folder's
// entries as well.
std::string Read(const sfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts whatever lies directly in the folder, so a temporary file left behind shows up too.
size_t Entries(const sfs::path& dir) {
  return static_cast<size_t>(std::distance(sfs::directory_iterator(dir), sfs::directory_iterator()));
}

TEST(WholeFile, AWriterThatFailsLeavesNeitherTheFileNorItsTemporary) {
  testing_support::TempDir dir;
  const sfs::path target = dir.path() / "report.json";
  std::string error;
  // The stream is a temporary object, closed at the end of its statement, so a half-written file
  // really is on disk when the writer reports failure.
  auto half_then_fail = [](const sfs::path& temp, std::string* why) {
    std::ofstream(temp) << "{\"half\":";
    *why = "the disk is full";
    return false;
  };
  EXPECT_FALSE(plat::whole_file::write(target, half_then_fail, &error));
  // The message joins the target's path, not the temporary's, with the reason the writer gave.
  EXPECT_EQ(error, "cannot write " + target.string() + ": the disk is full");
  EXPECT_EQ(Entries(dir.path()), 0u);

  // An older file stays as it was until a whole new one replaces it.
  ASSERT_TRUE(plat::whole_file::write_bytes(target, "old\n", &error)) << error;
  // The same failing writer now meets an existing target, whose contents must survive.
  EXPECT_FALSE(plat::whole_file::write(target, half_then_fail, &error));
  EXPECT_EQ(Read(target), "old\n");
  ASSERT_TRUE(plat::whole_file::write_bytes(target, "new\n", &error)) << error;
  EXPECT_EQ(Read(target), "new\n");
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(WholeFile, OutputProblemsAreNamed) {
  testing_support::TempDir dir;
  EXPECT_EQ(plat::whole_file::output_problem(dir.path() / "a.png"), "");
  EXPECT_EQ(plat::whole_file::output_problem(dir.path()), dir.path().string() + " is a folder");
  EXPECT_EQ(plat::whole_file::output_problem(dir.path() / "no" / "a.png"), "no such folder: " + (dir.path() / "no").string());
  // With true as the second argument a missing parent folder is no longer a problem.
  EXPECT_EQ(plat::whole_file::output_problem(dir.path() / "no" / "a.png", true), "");
  // /proc is a folder that exists but takes no new files, even from root. Finding the text at
  // position 0 is a prefix test, because the reason after it comes from the system.
  EXPECT_EQ(plat::whole_file::output_problem("/proc/devsw-test.png").rfind("cannot write in /proc: ", 0), 0u);
  EXPECT_EQ(plat::whole_file::output_folder_problem(dir.path() / "new" / "work"), "");
  // The parent /proc/devsw-test does not exist either, so the message names the nearest folder
  // that does.
  EXPECT_EQ(plat::whole_file::output_folder_problem("/proc/devsw-test/work").rfind("cannot write in /proc: ", 0), 0u);
  EXPECT_EQ(Entries(dir.path()), 0u) << "checking makes nothing";
}

// The program ends (a reboot, a scripted quit) while another thread writes a file: the end
// waits, and the file is there, whole.
TEST(WholeFile, TheEndOfTheProgramWaitsForAFileUnderWay) {
  testing_support::TempDir dir;
  const sfs::path target = dir.path() / "shot.png";
  // The exit under test ends a whole process, so it runs in a child while the parent stays to look
  // at the file.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<bool> started{false};
    std::thread writer([&] {
      std::string error;
      plat::whole_file::write(
          target,
          [&](const sfs::path& temp, std::string*) {
            std::ofstream out(temp);
            out << "first half, ";
            // Lets the main thread go on to exit with the file half written. The loop below then
            // keeps the writer busy until the end of the program has begun.
            started = true;
            while (!plat::process::ending()) std::this_thread::yield();
            // Written only after the end has begun, so this half reaches the target only if exit
            // waits for the writer.
            out << "second half";
            return true;
          },
          &error);
    });
    while (!started) std::this_thread::yield();
    plat::process::exit(0, "power-off (test)");
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal fails here, before its file is looked at.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(Read(target), "first half, second half");
  // One entry means that the temporary is gone and only the target is left.
  EXPECT_EQ(Entries(dir.path()), 1u);
}

}  // namespace
