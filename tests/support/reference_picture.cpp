/*
 * Compares a screenshot with a stored PNG pixel by pixel, allowing small differences in colour and
 * in number. Both are read into 32-bit pixels and must agree in width and height before they are
 * compared. In update mode the shot is copied over the reference and the test is skipped.
 */
#include "reference_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sys/display.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// Pixels may differ this much in each channel, and this share of pixels may differ at all
// (font rasterisers of another version place an edge pixel differently).
constexpr int kChannelTolerance = 8;
// For 640 x 480 that is 307200 * 0.002 = 614.4, so 614 differing pixels pass and 615 fail.
constexpr double kDifferentShare = 0.002;

bool channels_differ(uint32_t a, uint32_t b) {
  // Covers the low three bytes; the top one is not compared. A difference of 8 passes, 9 does not.
  for (int shift = 0; shift < 24; shift += 8) {
    int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(x - y) > kChannelTolerance) return true;
  }
  return false;
}

}  // namespace

void ExpectMatchesReference(const fs::path& shot, const std::string& name) {
  fs::path reference = fs::path(REFERENCE_DIR) / (name + ".png");
  std::vector<uint32_t> got, want;
  int w = 0, h = 0, rw = 0, rh = 0;
  std::string error;
  ASSERT_TRUE(plat::display::read_png(shot.string(), &got, &w, &h, &error)) << error;
  // Comes after the shot has been read, so an unreadable one never becomes the reference, and
  // before the reference is read, so a first one can be made this way.
  if (std::getenv("UPDATE_REFERENCE_SCREENS")) {
    fs::create_directories(reference.parent_path());
    fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "reference " << reference << " written";
  }
  ASSERT_TRUE(plat::display::read_png(reference.string(), &want, &rw, &rh, &error)) << error;
  ASSERT_EQ(w, rw);
  ASSERT_EQ(h, rh);
  size_t different = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (channels_differ(got[i], want[i])) ++different;
  EXPECT_LE(static_cast<double>(different) / got.size(), kDifferentShare)
      << different << " pixels differ from " << reference << " (the shot is " << shot << ")";
}

}  // namespace testing_support
