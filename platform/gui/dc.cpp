// The DC table, DC creation and release, object selection and DC attributes.
#include "dc.h"

#include <unordered_map>
#include <utility>

#include "platform/core.h"
#include "platform/user.h"
#include "screen_surface.h"
#include "visible_region.h"
#include "platform/sys/process_wide.h"

namespace plat::gui {
namespace dcs {
namespace {

// Keeps the process's device contexts in a table from handle to shared object, and implements the
// calls that make, release and change them. A call looks its handle up under the table lock, lets
// that lock go and then takes the DC's own lock for the fields that can change. resolve turns a
// handle into a copy of the attributes and a surface, origin and clip worked out afresh. Window
// and screen DCs end with ReleaseDC, memory DCs with DeleteDC; each refuses the other's kind.
constexpr uintptr_t kFirstHandle = 0x00800000;
constexpr uintptr_t kHandleStep = 4;

struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<DeviceContext>> dcs;
  uintptr_t next = kFirstHandle;
};

Table& table() {
  return process_wide<Table>();
}

}  // namespace

HDC insert(std::shared_ptr<DeviceContext> dc) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  // Values are not handed out again, not even after reset, so a handle kept too long finds no DC
  // instead of a newer one.
  t.next += kHandleStep;
  t.dcs.emplace(value, std::move(dc));
  return reinterpret_cast<HDC>(value);
}

std::shared_ptr<DeviceContext> get(HDC dc) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.dcs.find(reinterpret_cast<uintptr_t>(dc));
  // The shared pointer keeps the DC alive for the caller even if another thread removes it
  // meanwhile.
  return it == t.dcs.end() ? nullptr : it->second;
}

bool remove(HDC dc) {
  std::shared_ptr<DeviceContext> removed;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.dcs.find(reinterpret_cast<uintptr_t>(dc));
    if (it == t.dcs.end()) return false;
    // Held past the erase, so that the DC can be locked below after the table lock is released and
    // the two locks are not nested.
    removed = std::move(it->second);
    t.dcs.erase(it);
  }
  std::lock_guard lock(removed->mutex);
  // Frees the bitmap for another DC; if it stayed set, SelectObject would refuse the bitmap there.
  if (removed->bitmap) removed->bitmap->selected_in.store(nullptr);
  return true;
}

void reset() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.dcs.clear();
}

size_t count() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.dcs.size();
}

}  // namespace dcs

namespace {

void init_defaults(DeviceContext& dc) {
  // Handle and object are set in pairs: SelectObject returns the handle as the previous selection,
  // while resolve works from the object.
  dc.brush_handle = objects::stock(WHITE_BRUSH);
  dc.brush = objects::get<BrushObject>(dc.brush_handle);
  dc.pen_handle = objects::stock(BLACK_PEN);
  dc.pen = objects::get<PenObject>(dc.pen_handle);
  dc.font_handle = objects::stock(SYSTEM_FONT);
  dc.font = objects::get<FontObject>(dc.font_handle);
}

}  // namespace

HDC create_window_dc(DeviceContext::Kind kind, HWND window, const RECT* paint_clip) {
  auto dc = std::make_shared<DeviceContext>(kind, window);
  init_defaults(*dc);
  if (paint_clip) {
    dc->has_paint_clip = true;
    dc->paint_clip = *paint_clip;
  }
  return dcs::insert(std::move(dc));
}

bool resolve(HDC handle, Target* target, DcAttributes* attributes) {
  auto dc = dcs::get(handle);
  if (!dc) return false;
  std::shared_ptr<BitmapObject> bitmap;
  RECT paint_clip{};
  bool has_paint_clip;
  {
    std::lock_guard lock(dc->mutex);
    // Copied under the lock so that a SelectObject on another thread cannot change them halfway;
    // kind and window are const and are read without it.
    bitmap = dc->bitmap;
    has_paint_clip = dc->has_paint_clip;
    paint_clip = dc->paint_clip;
    if (attributes) {
      attributes->bk_mode = dc->bk_mode;
      attributes->bk_color = dc->bk_color;
      attributes->text_color = dc->text_color;
      attributes->font = dc->font ? dc->font->spec : objects::system_font();
      attributes->brush = dc->brush;
    }
  }
  if (!target) return true;
  switch (dc->kind) {
    case DeviceContext::Kind::Memory:
      target->surface = bitmap->surface;
      target->origin = POINT{0, 0};
      target->clip = Region(target->surface->bounds());
      // Leaves before the paint clip is applied: that is in screen coordinates, which mean nothing
      // for a bitmap.
      return true;
    case DeviceContext::Kind::Screen:
      target->surface = screen_surface();
      target->origin = POINT{0, 0};
      target->clip = Region(target->surface->bounds());
      break;
    case DeviceContext::Kind::Window:
    case DeviceContext::Kind::Client:
      target->surface = screen_surface();
      if (!window_region(dc->window, dc->kind == DeviceContext::Kind::Client, &target->origin,
                         &target->clip)) {
        target->clip = Region();
      }
      break;
  }
  if (has_paint_clip) target->clip.intersect(paint_clip);
  return true;
}

}  // namespace plat::gui

using namespace plat::gui;

HDC GetDC(HWND window) {
  // No window means the whole screen. Each call makes a new DC, which stays in the table until it
  // is released.
  if (!window) return create_window_dc(DeviceContext::Kind::Screen, nullptr);
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return create_window_dc(DeviceContext::Kind::Client, window);
}

HDC GetWindowDC(HWND window) {
  if (!window) return create_window_dc(DeviceContext::Kind::Screen, nullptr);
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return create_window_dc(DeviceContext::Kind::Window, window);
}

int ReleaseDC(HWND, HDC dc) {
  auto found = dcs::get(dc);
  if (!found || found->kind == DeviceContext::Kind::Memory) return 0;
  return dcs::remove(dc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC dc) {
  // dc is checked and otherwise unused: the new DC takes nothing from it and starts with the
  // defaults.
  if (dc && !dcs::get(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto memory = std::make_shared<DeviceContext>(DeviceContext::Kind::Memory);
  init_defaults(*memory);
  // A memory DC gets a bitmap from the start, and resolve depends on that when it reads the
  // surface.
  memory->bitmap_handle = objects::default_bitmap();
  memory->bitmap = objects::get<BitmapObject>(memory->bitmap_handle);
  return dcs::insert(std::move(memory));
}

BOOL DeleteDC(HDC dc) {
  auto found = dcs::get(dc);
  if (!found || found->kind != DeviceContext::Kind::Memory) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return dcs::remove(dc);
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  auto dc = dcs::get(handle);
  auto found = objects::lookup(object);
  if (!dc || !found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard lock(dc->mutex);
  HGDIOBJ previous = nullptr;
  switch (found->kind) {
    case ObjectKind::Bitmap: {
      if (dc->kind != DeviceContext::Kind::Memory) return nullptr;
      auto bitmap = std::static_pointer_cast<BitmapObject>(found);
      // Selecting the bitmap already held has to end here: selected_in names this DC, so the
      // exchange below, which expects null, would fail.
      if (bitmap == dc->bitmap) return object;
      // Checking and claiming are one atomic step, since two DCs have different locks and could
      // both find the bitmap free.
      const void* expected = nullptr;
      // A bitmap can be in one DC at a time; the shared 1x1 default is in every new one.
      if (!bitmap->stock && !bitmap->selected_in.compare_exchange_strong(expected, dc.get())) {
        return nullptr;
      }
      // The old bitmap is let go after the new one is claimed, so a refused selection leaves the
      // DC as it was.
      if (dc->bitmap) dc->bitmap->selected_in.store(nullptr);
      previous = dc->bitmap_handle;
      dc->bitmap_handle = object;
      dc->bitmap = std::move(bitmap);
      break;
    }
    case ObjectKind::Brush:
      previous = dc->brush_handle;
      dc->brush_handle = object;
      dc->brush = std::static_pointer_cast<BrushObject>(found);
      break;
    case ObjectKind::Font:
      previous = dc->font_handle;
      dc->font_handle = object;
      dc->font = std::static_pointer_cast<FontObject>(found);
      break;
    case ObjectKind::Pen:
      previous = dc->pen_handle;
      dc->pen_handle = object;
      dc->pen = std::static_pointer_cast<PenObject>(found);
      break;
  }
  return previous;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  auto dc = dcs::get(handle);
  if (!dc) return nullptr;
  std::lock_guard lock(dc->mutex);
  switch (type) {
    case OBJ_BITMAP:
      // Null for a window or screen DC.
      return dc->bitmap_handle;
    case OBJ_BRUSH:
      return dc->brush_handle;
    case OBJ_FONT:
      return dc->font_handle;
    case OBJ_PEN:
      return dc->pen_handle;
    default:
      return nullptr;
  }
}

namespace {

// Reads or changes one attribute of a DC under its lock.
template <class T, class F>
T with_dc(HDC handle, T failure, F f) {
  auto dc = dcs::get(handle);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return failure;
  }
  // f runs under the lock, so a setter's exchange of the old value for the new one is a single
  // step.
  std::lock_guard lock(dc->mutex);
  return f(*dc);
}

}  // namespace

int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return with_dc(dc, 0, [mode](DeviceContext& d) { return std::exchange(d.bk_mode, mode); });
}

int GetBkMode(HDC dc) {
  return with_dc(dc, 0, [](DeviceContext& d) { return d.bk_mode; });
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  // The top byte is dropped: 0x01123456 is stored as 0x123456. A stored colour thus cannot equal
  // CLR_INVALID, the failure value.
  return with_dc(dc, CLR_INVALID, [color](DeviceContext& d) { return std::exchange(d.bk_color, color & 0xFFFFFFu); });
}

COLORREF GetBkColor(HDC dc) {
  return with_dc(dc, CLR_INVALID, [](DeviceContext& d) { return d.bk_color; });
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  return with_dc(dc, CLR_INVALID, [color](DeviceContext& d) { return std::exchange(d.text_color, color & 0xFFFFFFu); });
}

COLORREF GetTextColor(HDC dc) {
  return with_dc(dc, CLR_INVALID, [](DeviceContext& d) { return d.text_color; });
}

int GetDeviceCaps(HDC handle, int index) {
  auto dc = dcs::get(handle);
  if (!dc) return 0;
  constexpr int kDotsPerInch = 96;
  switch (index) {
    case HORZRES:
      // The screen's size, also for a memory DC whose bitmap is smaller or larger.
      return screen_surface()->width();
    case VERTRES:
      return screen_surface()->height();
    case BITSPIXEL: {
      std::lock_guard lock(dc->mutex);
      // The depth follows the selected bitmap, which can change, hence the lock; a DC without one
      // reports 32.
      return dc->bitmap ? dc->bitmap->surface->bits_per_pixel() : 32;
    }
    case PLANES:
      return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kDotsPerInch;
    default:
      return 0;
  }
}
