/*
 * Checks that store DSK1: is present just while the profile's SD Card folder exists, whereas DSK2:
 * is found without it. The tests add and remove that folder with host calls between device calls,
 * so an answer kept from an earlier step would fail them. Partition searches are also tried with
 * the card gone after the open and with a wrong structure size.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows.h"
#include "temp_profile.h"

namespace {

// What the updater's store probe does: open the store, look for a first partition.
bool store_present(const char16_t* device) {
  std::u16string path = std::u16string(u"\\StoreMgr\\") + device;
  HANDLE store = CreateFileW(path.c_str(), 0, 0, nullptr, 0, 0, nullptr);
  if (store == INVALID_HANDLE_VALUE) return false;
  PARTINFO info{};
  info.cbSize = sizeof info;
  HANDLE search = FindFirstPartition(store, &info);
  bool present = search != INVALID_HANDLE_VALUE;
  if (present) EXPECT_TRUE(FindClose(search));
  EXPECT_TRUE(CloseHandle(store));
  return present;
}

TEST(StorageManager, CardStoreFollowsTheFolder) {
  testing_support::TempProfile profile;
  EXPECT_TRUE(store_present(u"DSK1:")) << "a new profile has its card in";
  std::filesystem::remove(profile.fs_root() / "SD Card");
  EXPECT_TRUE(store_present(u"DSK2:"));
  EXPECT_FALSE(store_present(u"DSK1:"));
  std::filesystem::create_directory(profile.fs_root() / "SD Card");
  EXPECT_TRUE(store_present(u"DSK1:"));
  EXPECT_TRUE(store_present(u"dsk1:"));
  std::filesystem::remove(profile.fs_root() / "SD Card");
  EXPECT_FALSE(store_present(u"DSK1:"));
  EXPECT_FALSE(store_present(u"DSK9:"));
}

TEST(StorageManager, CardRemovedBetweenOpenAndSearch) {
  testing_support::TempProfile profile;
  std::filesystem::create_directory(profile.fs_root() / "SD Card");
  HANDLE store = OpenStore(u"DSK1:");
  ASSERT_NE(store, INVALID_HANDLE_VALUE);
  // The handle was opened while the card was in, so the search itself must notice the removal.
  std::filesystem::remove(profile.fs_root() / "SD Card");
  PARTINFO info{};
  info.cbSize = sizeof info;
  EXPECT_EQ(FindFirstPartition(store, &info), INVALID_HANDLE_VALUE);
  CloseHandle(store);
}

TEST(StorageManager, PartitionInfoNeedsItsSize) {
  testing_support::TempProfile profile;
  HANDLE store = OpenStore(u"DSK2:");
  PARTINFO info{};
  info.cbSize = 12;
  EXPECT_EQ(FindFirstPartition(store, &info), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(store);
  // Callers pass this size in cbSize, so a changed layout would change what the search is given.
  EXPECT_EQ(sizeof(PARTINFO), 296u);
}

}  // namespace
