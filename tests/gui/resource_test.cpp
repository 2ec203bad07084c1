// Resources compiled in with devsw_add_resources, and the loaders that read them.
#include <cstring>

#include "gui_test.h"

using namespace gui_test;

namespace {

class ResourceTest : public GuiTest {};

// Every lookup in this file searches the program's own module, because a null name gives the
// handle of the running executable.
const HINSTANCE kInstance = GetModuleHandleW(nullptr);

TEST_F(ResourceTest, RawDataIsFoundByTypeAndNumberWithItsSize) {
  HRSRC found = FindResourceW(kInstance, MAKEINTRESOURCE(4), RT_RCDATA);
  ASSERT_TRUE(found);
  EXPECT_EQ(SizeofResource(kInstance, found), 768u);
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(kInstance, found)));
  ASSERT_TRUE(bytes);
  // The checks at offsets 0, 255 and 767 show that the pointer starts at the data itself and that
  // the last of the 768 bytes can be read.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[255], 255);
  EXPECT_EQ(bytes[767], 255);
  // "#4" names the same resource.
  EXPECT_EQ(FindResourceW(kInstance, u"#4", RT_RCDATA), found);
}

TEST_F(ResourceTest, ResourcesOfALibraryReachTheProgramThatLinksIt) {
  HRSRC found = FindResourceW(kInstance, MAKEINTRESOURCE(5), RT_RCDATA);
  ASSERT_TRUE(found);
  EXPECT_EQ(SizeofResource(kInstance, found), 768u);
}

TEST_F(ResourceTest, MissingResourcesAreReportedAsSuch) {
  EXPECT_EQ(FindResourceW(kInstance, MAKEINTRESOURCE(99), RT_RCDATA), nullptr);
  // The error code has to be read straight after the failing call, since a later call may
  // overwrite it.
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(kInstance, u"name", RT_RCDATA), nullptr);
  // 0x1234 is a made-up handle that no lookup returned. Asking for its size must give 0 and
  // loading it must give null.
  EXPECT_EQ(SizeofResource(kInstance, reinterpret_cast<HRSRC>(0x1234)), 0u);
  EXPECT_EQ(LoadResource(kInstance, reinterpret_cast<HRSRC>(0x1234)), nullptr);
  EXPECT_EQ(LoadIconW(kInstance, MAKEINTRESOURCE(99)), nullptr);
  EXPECT_EQ(LoadBitmapW(kInstance, MAKEINTRESOURCE(99)), nullptr);
}

TEST_F(ResourceTest, BitmapResourcesLoadAsCompatibleBitmaps) {
  HBITMAP bitmap = LoadBitmapW(kInstance, MAKEINTRESOURCE(102));
  ASSERT_TRUE(bitmap);
  BITMAP bm;
  GetObjectW(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 6);
  EXPECT_EQ(bm.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 7));
  EXPECT_EQ(GetPixel(dc, 5, 1), RGB(200, 100, 7));
  // The device context goes first, because a bitmap must not be deleted while it is still selected
  // into one.
  DeleteDC(dc);
  DeleteObject(bitmap);
  // The resource holds the bitmap without its file header.
  HRSRC raw = FindResourceW(kInstance, MAKEINTRESOURCE(102), RT_BITMAP);
  // A bitmap file starts with a 14-byte BITMAPFILEHEADER, so the 94-byte file leaves 80 bytes in
  // the resource.
  EXPECT_EQ(SizeofResource(kInstance, raw), 94u - 14u);
}

TEST_F(ResourceTest, IconsAreSharedAndDrawnWithTheirTransparency) {
  HICON icon = LoadIconW(kInstance, MAKEINTRESOURCE(102));
  ASSERT_TRUE(icon);
  EXPECT_EQ(LoadIconW(kInstance, MAKEINTRESOURCE(102)), icon);
  // Destroying a shared icon reports success but must leave it loaded, so the next load still
  // returns the same handle and the drawing below can use it.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_EQ(LoadIconW(kInstance, MAKEINTRESOURCE(102)), icon);

  // The 32-pixel PNG image is chosen: its top half is transparent, the bottom half green.
  Canvas canvas(32, 32);
  std::fill(canvas.bits, canvas.bits + 32 * 32, 0xFFFFFFu);
  // Zero width and height without DI_DEFAULTSIZE mean the icon's own size, so this image covers
  // the 32 by 32 canvas.
  ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(canvas.at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(5, 20), 0x00FF00u);

  // A 4-bit image with an AND mask: the top row is transparent.
  HICON masked = LoadIconW(kInstance, MAKEINTRESOURCE(103));
  ASSERT_TRUE(masked);
  Canvas small(16, 16);
  std::fill(small.bits, small.bits + 16 * 16, 0xFFFFFFu);
  DrawIconEx(small.dc, 0, 0, masked, 16, 16, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(small.at(3, 0), 0xFFFFFFu);
  // Below the masked row the left sample is red and the right one blue, as canvas pixels are
  // 0xRRGGBB.
  EXPECT_EQ(small.at(3, 5), 0xFF0000u);
  EXPECT_EQ(small.at(12, 5), 0x0000FFu);
}

}  // namespace
