// A program that returns from main while its link's reader thread still runs ends cleanly:
// the reader's platform calls after the static objects are destroyed find what they reach
// (under ASan a use after free is a report and a failed exit).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(LinkAtExit, TheReaderStillRunningAfterMainReturnedFindsItsPortLockAndOwner) {
  FILE* pipe = popen("'" EXIT_WITH_OPEN_LINK "' 2>&1 </dev/null", "r");
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
}

}  // namespace
