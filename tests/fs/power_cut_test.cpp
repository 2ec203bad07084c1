// The file system's power cut: which calls count, what fails after the cut, and what a cut
// leaves of a file that was not closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/file_power.h"
#include "platform/sys/process.h"
#include "platform/windows.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempProfile;

// One entry of the script. `run` returns nonzero on success, and `what` has to equal the name that
// file_power passes to before_operation, because the two lists are compared.
struct Step {
  const char* what;  // the operation it counts, or null for none
  std::function<BOOL()> run;
};

// The open handle and stream pass from one step to the next through these two. They are reset to
// "none" once closed, so that TearDown closes just what a script left open.
HANDLE g_file = INVALID_HANDLE_VALUE;
FILE* g_stream = nullptr;

BOOL Write(const char* text) {
  DWORD n = 0;
  return WriteFile(g_file, text, static_cast<DWORD>(std::strlen(text)), &n, nullptr);
}

// Every kind of write-type operation once, with reads between them that count nothing.
std::vector<Step> Script() {
  // The steps build on each other and must run in this order: the file is cut to 4 bytes before it
  // is renamed and copied, and the folder is removed only once the file in it is deleted. A new
  // run needs an empty \NAND Flash, since creating the folder or copying with TRUE fails on an
  // existing name.
  return {
      {"create folder", [] { return CreateDirectoryW(u"\\NAND Flash\\app", nullptr); }},
      {"create", [] {
         g_file = CreateFileW(u"\\NAND Flash\\app\\a.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         return g_file != INVALID_HANDLE_VALUE;
       }},
      {"write", [] { return Write("0123456789"); }},
      {nullptr, [] { return SetFilePointer(g_file, 4, nullptr, FILE_BEGIN) == 4; }},
      {"set end", [] { return SetEndOfFile(g_file); }},
      {"set times", [] {
         FILETIME t{1, 2};
         return SetFileTime(g_file, nullptr, nullptr, &t);
       }},
      {"close", [] {
         // The handle goes whatever the power does; the close itself is then not done.
         BOOL closed = CloseHandle(g_file);
         g_file = INVALID_HANDLE_VALUE;
         return closed && plat::file_power::powered();
       }},
      {nullptr, [] { return GetFileAttributesW(u"\\NAND Flash\\app\\a.bin") != INVALID_FILE_ATTRIBUTES; }},
      {"rename", [] { return MoveFileW(u"\\NAND Flash\\app\\a.bin", u"\\NAND Flash\\app\\b.bin"); }},
      {"set attributes", [] { return SetFileAttributesW(u"\\NAND Flash\\app\\b.bin", FILE_ATTRIBUTE_HIDDEN); }},
      {"copy", [] { return CopyFileW(u"\\NAND Flash\\app\\b.bin", u"\\NAND Flash\\c.bin", TRUE); }},
      {"delete", [] { return DeleteFileW(u"\\NAND Flash\\app\\b.bin"); }},
      {"remove folder", [] { return RemoveDirectoryW(u"\\NAND Flash\\app"); }},
      {"create", [] { return (g_stream = _wfopen(u"\\NAND Flash\\log.txt", u"w")) != nullptr; }},
      {nullptr, [] { return g_stream && fputs("buffered", g_stream) >= 0 ? TRUE : FALSE; }},
      {"write", [] { return g_stream && fflush(g_stream) == 0 ? TRUE : FALSE; }},
      {"close", [] {
         // After a cut _wfopen has returned null, and fclose must not be given a null stream; the
         // step simply counts as failed.
         if (!g_stream) return FALSE;
         int r = fclose(g_stream);
         g_stream = nullptr;
         return r == 0 ? TRUE : FALSE;
       }},
  };
}

class FilePowerCut : public testing::Test {
 protected:
  void SetUp() override { plat::file_power::reset(); }
  // Also called by hand between runs. The reset comes last, so the closes above it leave nothing
  // behind in the state the next run starts from.
  void TearDown() override {
    if (g_stream) fclose(g_stream);
    g_stream = nullptr;
    if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
    plat::file_power::reset();
  }
  // Cuts after `k` operations; the reasons the handler saw.
  void CutAfter(std::optional<uint64_t> k) {
    // Without a value there is no cut and the hooks only record.
    plat::file_power::Options o;
    o.cut_after = k;
    o.on_power_cut = [this](const std::string& reason) { cuts_.push_back(reason); };
    // The index counts from 0 and must equal the number of names recorded so far, which catches an
    // operation reported twice or skipped. The operation that meets the cut is reported as well,
    // so seen_[k] names it.
    o.before_operation = [this](uint64_t index, const char* what) {
      EXPECT_EQ(index, seen_.size());
      seen_.push_back(what);
    };
    // The hooks hold `this`, so TearDown has to reset them before the fixture is destroyed.
    plat::file_power::configure(std::move(o));
  }
  TempProfile profile_;
  std::vector<std::string> cuts_, seen_;
};

TEST_F(FilePowerCut, EachWriteTypeOperationCountsOnceAndReadsNotAtAll) {
  CutAfter(std::nullopt);
  std::vector<std::string> expected;
  for (const Step& s : Script()) {
    ASSERT_TRUE(s.run()) << (s.what ? s.what : "a read");
    if (s.what) expected.push_back(s.what);
  }
  EXPECT_EQ(seen_, expected);
  EXPECT_EQ(plat::file_power::operations(), expected.size());
  EXPECT_TRUE(cuts_.empty());
  // Ten bytes were written, the end was set at position 4, and the copy was made after that.
  EXPECT_EQ(profile_.read("NAND Flash/c.bin"), "0123");
  EXPECT_EQ(profile_.read("NAND Flash/log.txt"), "buffered");
}

// A cut after every k: the k-th operation and everything after it fail, the handler hears
// of it once, and nothing the script did before is undone except unclosed data.
TEST_F(FilePowerCut, AfterTheCutEveryOperationFails) {
  const size_t total = [] {
    size_t n = 0;
    for (const Step& s : Script()) n += s.what != nullptr;
    return n;
  }();
  // A cut after `total` operations would never strike within the script, so the loop stops at
  // total - 1.
  for (uint64_t k = 0; k < total; ++k) {
    SCOPED_TRACE("cut after " + std::to_string(k));
    // Closes what the previous run left open and restores the power. The folder is then emptied
    // through the host's file system, not the device API, so this clearing is not part of the
    // counted script.
    TearDown();
    fs::remove_all(profile_.host("NAND Flash"));
    fs::create_directories(profile_.host("NAND Flash"));
    seen_.clear();
    cuts_.clear();
    CutAfter(k);
    uint64_t counted = 0;
    for (const Step& s : Script()) {
      BOOL ok = s.run();
      // Reads are not judged, as their result depends on how far the script got before the cut.
      if (!s.what) continue;
      const uint64_t index = counted++;
      // With k = 2, "create folder" (0) and "create" (1) succeed, while "write" (2) and every
      // later counted step fail.
      EXPECT_EQ(ok != FALSE, index < k) << s.what;
      // Only the operation that meets the cut must report ERROR_NOT_READY; later steps may fail
      // for other reasons, such as a handle that was never opened. A close step is judged by its
      // return value alone.
      if (index == k && std::string(s.what) != "close") {
        EXPECT_EQ(GetLastError(), ERROR_NOT_READY) << s.what;
      }
    }
    ASSERT_EQ(cuts_.size(), 1u);
    EXPECT_NE(cuts_[0].find(seen_[k]), std::string::npos) << cuts_[0];
    EXPECT_FALSE(plat::file_power::powered());
    // Failed operations do not add to the count, so it stays at k however many steps follow.
    EXPECT_EQ(plat::file_power::operations(), k);
  }
}

// What a file not closed keeps: the length it had when opened (after truncation) or last
// flushed; a closed file keeps everything.
struct LossCase {
  const char* name;
  std::string before;  // the file's bytes before, or "" for none
  DWORD creation;
  std::string written;
  bool flush_then_more;  // FlushFileBuffers after `written`, then "tail" written
  bool close;
  std::string expected;
};

// FilePowerCut already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FilePowerCutLoss : public FilePowerCut, public testing::WithParamInterface<LossCase> {};

TEST_P(FilePowerCutLoss, UnclosedDataIsLostFromTheEnd) {
  const LossCase& c = GetParam();
  if (!c.before.empty()) profile_.write("NAND Flash/f.bin", c.before);
  CutAfter(std::nullopt);
  g_file = CreateFileW(u"\\NAND Flash\\f.bin", GENERIC_WRITE, 0, nullptr, c.creation, 0, nullptr);
  ASSERT_NE(g_file, INVALID_HANDLE_VALUE);
  // Appends to a file kept by OPEN_EXISTING; for a new or truncated file the end is position 0
  // anyway.
  SetFilePointer(g_file, 0, nullptr, FILE_END);
  ASSERT_TRUE(Write(c.written.c_str()));
  if (c.flush_then_more) {
    ASSERT_TRUE(FlushFileBuffers(g_file));
    ASSERT_TRUE(Write("tail"));
  }
  if (c.close) {
    ASSERT_TRUE(CloseHandle(g_file));
    g_file = INVALID_HANDLE_VALUE;
  }
  // Puts the cut right after the operations done so far, whatever their number, so the next
  // write-type call meets it. The folder creation below serves as that call.
  plat::file_power::set_cut_after(plat::file_power::operations());
  EXPECT_FALSE(CreateDirectoryW(u"\\NAND Flash\\after", nullptr));
  EXPECT_EQ(cuts_.size(), 1u);
  // Read while an unclosed handle is still open: the bytes are lost at the cut itself, not when
  // TearDown closes the file.
  EXPECT_EQ(profile_.read("NAND Flash/f.bin"), c.expected);
  EXPECT_FALSE(fs::exists(profile_.host("NAND Flash/after")));
}

// AppendedNotClosed opens at 3 bytes, grows to 8 and falls back to 3, "old". FlushedThenMore
// raises the kept length to 8 with its flush, grows to 12 with "tail" and falls back to 8,
// "old+more".
INSTANTIATE_TEST_SUITE_P(
    Files, FilePowerCutLoss,
    testing::Values(LossCase{"NewFileNotClosed", "", CREATE_NEW, "new bytes", false, false, ""},
                    LossCase{"NewFileClosed", "", CREATE_NEW, "new bytes", false, true, "new bytes"},
                    LossCase{"TruncatedFileNotClosed", "old", CREATE_ALWAYS, "new bytes", false, false, ""},
                    LossCase{"AppendedNotClosed", "old", OPEN_EXISTING, "+more", false, false, "old"},
                    LossCase{"FlushedThenMore", "old", OPEN_EXISTING, "+more", true, false, "old+more"},
                    LossCase{"FlushedThenClosed", "", CREATE_NEW, "x", true, true, "xtail"}),
    [](const testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST_F(FilePowerCut, AStreamNotClosedKeepsItsLengthAtOpening) {
  CutAfter(std::nullopt);
  profile_.write("NAND Flash/s.txt", "old");
  FILE* f = _wfopen(u"\\NAND Flash\\s.txt", u"ab");
  ASSERT_NE(f, nullptr);
  fputs("appended", f);
  // Hands the bytes to the file but does not raise the kept length as FlushFileBuffers does, so
  // the 3 bytes present at opening are what remains.
  ASSERT_EQ(fflush(f), 0);
  plat::file_power::set_cut_after(plat::file_power::operations());
  // The close is itself the operation that meets the cut. The stream is gone even though fclose
  // fails, so it must not be closed again.
  EXPECT_NE(fclose(f), 0) << "the close after the cut fails";
  EXPECT_EQ(cuts_.size(), 1u);
  EXPECT_EQ(profile_.read("NAND Flash/s.txt"), "old");
}

// The profile's fs.faults sets the cut; without a handler the program ends as a power-off.
TEST_F(FilePowerCut, TheProfilesFaultsFileCutsAndEndsTheProgram) {
  std::vector<std::string> exits;
  // Stands in for the end of the program, so the test can go on and look at the reason.
  plat::process::set_exit_handler([&](int status, const std::string& reason) {
    EXPECT_EQ(status, 0);
    exits.push_back(reason);
  });
  {
    TempProfile device;
    // Written before the first file operation on this profile. The first two folders use up the
    // allowance and the third meets the cut.
    std::ofstream(device.profile()->fs_faults()) << "# two operations, then the power goes\npower_cut 2\n";
    EXPECT_TRUE(CreateDirectoryW(u"\\NAND Flash\\a", nullptr));
    EXPECT_TRUE(CreateDirectoryW(u"\\NAND Flash\\b", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"\\NAND Flash\\c", nullptr));
    EXPECT_FALSE(fs::exists(device.host("NAND Flash/c")));
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_NE(exits[0].find("after 2 file operations"), std::string::npos) << exits[0];
  }
  // The handler refers to the local `exits`, so it must be removed before the test returns.
  plat::process::set_exit_handler(nullptr);
  // Back on a profile without fs.faults: the power is on.
  EXPECT_TRUE(CreateDirectoryW(u"\\NAND Flash\\d", nullptr));
}

TEST(FsFaults, Parsing) {
  struct Case {
    const char* text;
    bool ok;
    std::optional<uint64_t> cut;
  };
  const Case cases[] = {
      {"", true, std::nullopt},
      {"# nothing\n\n", true, std::nullopt},
      {"power_cut 0\n", true, 0},
      {"power_cut 120 # after the marker\n", true, 120},
      {"power_cut\n", false, std::nullopt},
      {"power_cut 1 2\n", false, std::nullopt},
      {"power_cut -1\n", false, std::nullopt},
      {"bad 5\n", false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Starts at 99 so that text without a power_cut line has to clear it, not merely leave it
    // alone.
    std::optional<uint64_t> cut = 99;
    std::string error;
    EXPECT_EQ(plat::file_power::parse_faults(c.text, cut, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(cut, c.cut) << c.text;
    } else {
      EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
  }
}

}  // namespace
