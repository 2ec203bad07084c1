// The GDI object table and the stock objects.
#include "gdi_objects.h"

#include <mutex>
#include <unordered_map>

#include "platform/core.h"
#include "platform/user.h"
#include "platform/sys/process_wide.h"

namespace plat::gui::objects {
namespace {

// Maps numeric handles to shared GDI objects through one process-wide table guarded by one mutex.
// Creation functions insert an object and get its handle; the other calls go through lookup, which
// returns shared ownership, so an object stays alive for whoever is using it even after its handle
// is removed. Stock objects and the default bitmap are made on first request, flagged as stock,
// and survive both remove and reset.
constexpr uintptr_t kFirstHandle = 0x00400000;
constexpr uintptr_t kHandleStep = 4;
// Stock indices serve directly as array positions, with DEFAULT_GUI_FONT as the highest one
// accepted.
constexpr int kStockCount = DEFAULT_GUI_FONT + 1;
constexpr LONG kSystemFontHeight = 16;  // cell height in pixels

struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  uintptr_t next = kFirstHandle;
  HGDIOBJ stock[kStockCount] = {};
  HGDIOBJ default_bitmap = nullptr;
};

Table& table() {
  return process_wide<Table>();
}

// The caller must hold t.mutex. stock and default_bitmap already do, so they use this instead of
// insert, which would lock the same non-recursive mutex again.
HGDIOBJ insert_locked(Table& t, std::shared_ptr<GdiObject> object) {
  uintptr_t value = t.next;
  // The counter only moves forward, even across reset, so a stale handle does not come to name a
  // newer object.
  t.next += kHandleStep;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

// Runs with the table locked by stock, so nothing in here may call insert, lookup or another
// function that takes the lock. Returns null for an index that has no object.
std::shared_ptr<GdiObject> make_stock(int index) {
  struct BrushEntry {
    int index;
    COLORREF color;
  };
  static const BrushEntry kBrushes[] = {{WHITE_BRUSH, RGB(255, 255, 255)},
                                        {LTGRAY_BRUSH, RGB(192, 192, 192)},
                                        {GRAY_BRUSH, RGB(128, 128, 128)},
                                        {DKGRAY_BRUSH, RGB(64, 64, 64)},
                                        {BLACK_BRUSH, RGB(0, 0, 0)}};
  for (const BrushEntry& b : kBrushes) {
    if (b.index == index) return std::make_shared<BrushObject>(b.color);
  }
  switch (index) {
    case NULL_BRUSH:
      return std::make_shared<BrushObject>(0, true);
    case WHITE_PEN:
      return std::make_shared<PenObject>(RGB(255, 255, 255), false);
    case BLACK_PEN:
      return std::make_shared<PenObject>(RGB(0, 0, 0), false);
    case NULL_PEN:
      return std::make_shared<PenObject>(0, true);
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
      return std::make_shared<FontObject>(system_font());
    default:
      return nullptr;
  }
}

}  // namespace

HGDIOBJ insert(std::shared_ptr<GdiObject> object) {
  if (!object) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return insert_locked(t, std::move(object));
}

std::shared_ptr<GdiObject> lookup(HGDIOBJ handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // A null handle needs no special case: handles start at kFirstHandle, so zero is not found.
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool remove(HGDIOBJ handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end() || it->second->stock) return false;
  // If the table held the last reference, the object is destroyed here under the lock, so its
  // destructor must not call back into the table.
  t.objects.erase(it);
  return true;
}

void reset() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (auto it = t.objects.begin(); it != t.objects.end();) {
    // Erasing invalidates the iterator, so the loop continues from the one erase returns.
    it = it->second->stock ? std::next(it) : t.objects.erase(it);
  }
}

size_t count() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.objects.size();
}

HGDIOBJ stock(int index) {
  if (index < 0 || index >= kStockCount) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (!t.stock[index]) {
    auto object = make_stock(index);
    if (!object) return nullptr;
    // The flag is what makes remove and reset keep the object, so the handle cached in t.stock
    // stays valid.
    object->stock = true;
    t.stock[index] = insert_locked(t, std::move(object));
  }
  return t.stock[index];
}

HGDIOBJ default_bitmap() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  if (!t.default_bitmap) {
    auto bitmap = std::make_shared<BitmapObject>();
    // GetObjectW reads the surface without a null check, so a bitmap needs one before its handle
    // is given out.
    bitmap->surface = Surface::create(1, 1);
    bitmap->stock = true;
    t.default_bitmap = insert_locked(t, std::move(bitmap));
  }
  return t.default_bitmap;
}

const LOGFONTW& system_font() {
  static const LOGFONTW font = [] {
    LOGFONTW f{};
    f.lfHeight = kSystemFontHeight;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfQuality = ANTIALIASED_QUALITY;
    return f;
  }();
  return font;
}

std::shared_ptr<BrushObject> brush(HBRUSH handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  // Small values are a colour index plus one: 6 becomes index 5, COLOR_WINDOW. Real handles begin
  // at 0x00400000, far above this range, so the two cannot be confused.
  if (value > 0 && value <= COLOR_3DLIGHT + 1) handle = GetSysColorBrush(static_cast<int>(value - 1));
  return get<BrushObject>(handle);
}

}  // namespace plat::gui::objects

using namespace plat::gui;

HGDIOBJ GetStockObject(int object) { return objects::stock(object); }

HBRUSH CreateSolidBrush(COLORREF color) {
  // Keeps the three colour bytes and drops the top one: 0x02123456 is stored as 0x00123456.
  return objects::insert(std::make_shared<BrushObject>(color & 0x00FFFFFFu));
}

BOOL DeleteObject(HGDIOBJ object) {
  // The lookup comes first because remove returns false both for unknown handles and for stock
  // objects, and only the former is an error.
  auto found = objects::lookup(object);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  objects::remove(object);  // stock objects stay; deleting one is not an error
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  auto found = objects::lookup(object);
  if (!found) return 0;
  switch (found->kind) {
    case ObjectKind::Bitmap:
      return OBJ_BITMAP;
    case ObjectKind::Brush:
      return OBJ_BRUSH;
    case ObjectKind::Font:
      return OBJ_FONT;
    case ObjectKind::Pen:
      return OBJ_PEN;
  }
  return 0;
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  auto found = objects::lookup(object);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (auto font = std::dynamic_pointer_cast<FontObject>(found)) {
    // A null buffer asks for the size needed, whatever size was passed.
    if (!buffer) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    *static_cast<LOGFONTW*>(buffer) = font->spec;
    return sizeof(LOGFONTW);
  }
  auto bitmap = std::dynamic_pointer_cast<BitmapObject>(found);
  // Brushes and pens end here with 0 and no error code set.
  if (!bitmap) return 0;
  const Surface& s = *bitmap->surface;
  BITMAP bm{};
  bm.bmWidth = s.width();
  bm.bmHeight = s.height();
  bm.bmWidthBytes = static_cast<LONG>(s.stride());
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(s.bits_per_pixel());
  bm.bmBits = bitmap->dib ? bitmap->surface->bits() : nullptr;
  // A DIB section fills the larger DIBSECTION when the buffer has room for it. With a buffer that
  // only holds a BITMAP it falls through to the plain form below.
  if (bitmap->dib && (size >= static_cast<int>(sizeof(DIBSECTION)) || !buffer)) {
    if (!buffer) return sizeof(DIBSECTION);
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = bitmap->dib_header;
    for (int c = 0; c < 3; ++c) ds.dsBitfields[c] = s.format().masks[c];
    *static_cast<DIBSECTION*>(buffer) = ds;
    return sizeof(DIBSECTION);
  }
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  *static_cast<BITMAP*>(buffer) = bm;
  return sizeof(BITMAP);
}
