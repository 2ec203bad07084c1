// Device contexts: memory DCs over a selected bitmap, and window and screen DCs over the screen.
#pragma once

#include <memory>
#include <mutex>

#include "gdi_objects.h"
#include "region.h"

namespace plat::gui {

struct DeviceContext {
  enum class Kind { Memory, Screen, Window, Client };
  explicit DeviceContext(Kind k, HWND w = nullptr) : kind(k), window(w) {}

  const Kind kind;
  const HWND window;

  std::mutex mutex;  // guards everything below
  HGDIOBJ bitmap_handle = nullptr;
  std::shared_ptr<BitmapObject> bitmap;
  HGDIOBJ brush_handle = nullptr;
  std::shared_ptr<BrushObject> brush;
  HGDIOBJ font_handle = nullptr;
  std::shared_ptr<FontObject> font;
  HGDIOBJ pen_handle = nullptr;
  std::shared_ptr<PenObject> pen;
  int bk_mode = OPAQUE;
  COLORREF bk_color = RGB(255, 255, 255);
  COLORREF text_color = RGB(0, 0, 0);
  bool has_paint_clip = false;
  RECT paint_clip{};  // screen coordinates (BeginPaint's update rectangle)
};

// Where a DC draws at this moment.
struct Target {
  std::shared_ptr<Surface> surface;
  POINT origin{0, 0};  // the DC's (0, 0) in surface coordinates
  Region clip;         // surface coordinates
  RECT to_surface(const RECT& r) const { return rect_offset(r, origin.x, origin.y); }
};

struct DcAttributes {
  int bk_mode = OPAQUE;
  COLORREF bk_color = 0;
  COLORREF text_color = 0;
  LOGFONTW font{};
  std::shared_ptr<BrushObject> brush;
};

namespace dcs {
HDC insert(std::shared_ptr<DeviceContext> dc);
std::shared_ptr<DeviceContext> get(HDC dc);
bool remove(HDC dc);
void reset();
size_t count();
}  // namespace dcs

// A window or screen DC (BeginPaint passes the update rectangle in screen coordinates).
HDC create_window_dc(DeviceContext::Kind kind, HWND window, const RECT* paint_clip = nullptr);

// False for an unknown DC. A DC of a window that is hidden or gone resolves with an empty clip.
bool resolve(HDC dc, Target* target, DcAttributes* attributes = nullptr);

}  // namespace plat::gui
