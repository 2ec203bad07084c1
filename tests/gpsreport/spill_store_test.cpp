// The disk-backed sequence: with a tiny memory bound its chunks go to the scratch file and come
// back unchanged, changes to a chunk that is on disk stay, and without a file it keeps them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>

#include "spill_store.h"
#include "temp_profile.h"

namespace gpsreport {
namespace {

struct Record {
  uint32_t index;
  int16_t a;
  double b;
};

Record Make(uint32_t i) { return {i, static_cast<int16_t>(i * 7 % 1000 - 500), i * 0.5}; }

void ExpectRecord(const Record& r, uint32_t i) {
  Record e = Make(i);
  EXPECT_EQ(r.index, e.index);
  EXPECT_EQ(r.a, e.a);
  EXPECT_EQ(r.b, e.b);
}

// 16 records a chunk, 4 chunks in memory for all stores together.
std::shared_ptr<Spill> Tiny(const std::string& folder = {}) {
  return std::make_shared<Spill>(SpillLimits{16 * sizeof(Record), 4 * 16 * sizeof(Record)}, folder);
}

constexpr uint32_t kRecords = 1000;

TEST(SpillStoreTest, ChunksGoToTheFileAndComeBack) {
  auto spill = Tiny();
  SpillStore<Record> store(spill);
  for (uint32_t i = 0; i < kRecords; ++i) store.push_back(Make(i));
  ASSERT_EQ(store.size(), kRecords);
  EXPECT_LE(store.resident_chunks(), 4u);
  EXPECT_GT(store.spilled_chunks(), 50u);
  EXPECT_GT(spill->file_bytes(), 0u);
  // By index, backwards (every read a chunk from the file), and in order by range-for.
  for (uint32_t i = kRecords; i-- > 0;) ExpectRecord(store[i], i);
  uint32_t i = 0;
  for (Record r : store) ExpectRecord(r, i++);
  EXPECT_EQ(i, kRecords);
  ExpectRecord(store.front(), 0);
  ExpectRecord(store.back(), kRecords - 1);
  EXPECT_THROW(store.at(kRecords), std::out_of_range);
  EXPECT_TRUE(spill->write_error().empty());
  EXPECT_FALSE(spill->read_failed());
}

TEST(SpillStoreTest, ChangesToChunksOnDiskStay) {
  auto spill = Tiny();
  SpillStore<Record> store(spill);
  for (uint32_t i = 0; i < kRecords; ++i) store.push_back(Make(i));
  // The first chunk has long gone to the file; change it, then push it out again.
  store.update(3, [](Record& r) { r.a = 1234; });
  store.set(17, Make(999));
  for (uint32_t i = kRecords; i-- > 100;) ExpectRecord(store[i], i);
  EXPECT_EQ(store[3].a, 1234);
  EXPECT_EQ(store[3].index, 3u);
  ExpectRecord(store[17], 999);
  ExpectRecord(store[16], 16);
}

TEST(SpillStoreTest, StoresShareTheBoundAndTheFile) {
  auto spill = Tiny();
  SpillStore<Record> a(spill);
  SpillStore<uint32_t> b(spill);
  for (uint32_t i = 0; i < kRecords; ++i) {
    a.push_back(Make(i));
    b.push_back(i * 3);
  }
  // The bound's four chunks, and the second that a store keeps however full the spill is.
  EXPECT_LE(a.resident_chunks() + b.resident_chunks(), 5u);
  EXPECT_GT(a.spilled_chunks(), 0u);
  EXPECT_GT(b.spilled_chunks(), 0u);
  // Moved, a store takes its chunks along; gone, it gives its memory back.
  SpillStore<Record> moved(std::move(a));
  for (uint32_t i = 0; i < kRecords; ++i) {
    ExpectRecord(moved[i], i);
    EXPECT_EQ(b[i], i * 3);
  }
  {
    SpillStore<Record> gone(std::move(moved));
  }
  EXPECT_FALSE(spill->Full(2 * 16 * sizeof(Record)));
}

TEST(SpillStoreTest, AShortSequenceNeverTouchesTheDisk) {
  auto spill = Tiny();
  SpillStore<Record> store(spill);
  for (uint32_t i = 0; i < 60; ++i) store.push_back(Make(i));
  EXPECT_EQ(store.spilled_chunks(), 0u);
  EXPECT_EQ(spill->file_bytes(), 0u);
}

TEST(SpillStoreTest, WithoutAScratchFileTheChunksStayInMemory) {
  auto spill = Tiny("/nonexistent-folder-of-gpsreport");
  SpillStore<Record> store(spill);
  for (uint32_t i = 0; i < kRecords; ++i) store.push_back(Make(i));
  EXPECT_EQ(store.spilled_chunks(), 0u);
  EXPECT_GT(store.resident_chunks(), 50u);
  for (uint32_t i = 0; i < kRecords; ++i) ExpectRecord(store[i], i);
  EXPECT_NE(spill->write_error().find("cannot make a scratch file in /nonexistent-folder-of-gpsreport"),
            std::string::npos)
      << spill->write_error();
  EXPECT_FALSE(spill->read_failed());
}

// A file that may not grow past a few chunks: the chunk that cannot be written stays in memory,
// the error says why, and nothing is lost.
TEST(SpillStoreTest, AFailedWriteKeepsTheChunkAndSaysSo) {
  auto spill = Tiny();
  SpillStore<Record> store(spill);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 5 * spill->limits().chunk_bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (uint32_t i = 0; i < kRecords; ++i) store.push_back(Make(i));
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(spill->write_error().find("cannot write the scratch file"), std::string::npos) << spill->write_error();
  EXPECT_LE(store.spilled_chunks(), 6u);
  for (uint32_t i = 0; i < kRecords; ++i) ExpectRecord(store[i], i);
  EXPECT_FALSE(spill->read_failed());
}

// The scratch file swapped for one that cannot be read: what cannot be read back is an error
// the spill reports.
TEST(SpillStoreTest, AChunkThatCannotBeReadBackIsAnError) {
  testing_support::TempDir dir;
  auto spill = Tiny(dir.path().string());
  SpillStore<Record> store(spill);
  for (uint32_t i = 0; i < kRecords; ++i) store.push_back(Make(i));
  ASSERT_GT(store.spilled_chunks(), 0u);
  // The file is unlinked: find it among this process's open files.
  std::string prefix = (dir.path() / "gpsreport-").string();
  int scratch = -1;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(prefix, 0) == 0) scratch = std::stoi(fd.path().filename().string());
  }
  ASSERT_GE(scratch, 0) << "no scratch file under " << prefix;
  int write_only = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(write_only, 0);
  ASSERT_EQ(::dup2(write_only, scratch), scratch);
  ::close(write_only);
  EXPECT_FALSE(spill->read_failed());
  (void)store[5];
  EXPECT_TRUE(spill->read_failed());
  EXPECT_NE(spill->read_error().find("cannot read back the scratch file in " + dir.path().string()), std::string::npos)
      << spill->read_error();
}

}  // namespace
}  // namespace gpsreport
