// A program that links updater_resources carries the archive as raw data 4 and the icon as 102.
#include <gtest/gtest.h>

#include <cstring>

#include "archive_reader.h"
#include "platform/windows.h"

namespace resources_test {
namespace {

std::vector<std::uint8_t> ResourceBytes(WORD id, LPCWSTR type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
  return {data, data + SizeofResource(module, found)};
}

TEST(UiResources, TheArchiveIsRawData4AndTheIconIs102) {
  EXPECT_TRUE(ResourceBytes(4, RT_RCDATA) == BitmapArchive());
  EXPECT_TRUE(ResourceBytes(102, RT_GROUP_ICON) == ReadFileBytes(UI_ICON));
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(102)), nullptr);
}

}  // namespace
}  // namespace resources_test
