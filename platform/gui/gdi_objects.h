// GDI objects behind HGDIOBJ handles: bitmaps, brushes, fonts and pens.
#pragma once

#include <atomic>
#include <memory>

#include "platform/gdi.h"
#include "surface.h"

namespace plat::gui {

enum class ObjectKind { Bitmap, Brush, Font, Pen };

struct GdiObject {
  explicit GdiObject(ObjectKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  const ObjectKind kind;
  bool stock = false;
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(ObjectKind::Bitmap) {}
  std::shared_ptr<Surface> surface;
  bool dib = false;
  BITMAPINFOHEADER dib_header{};  // DIB sections: the header they were made from
  // The DC the bitmap is selected into (a bitmap is in at most one DC at a time).
  std::atomic<const void*> selected_in{nullptr};
};

struct BrushObject : GdiObject {
  explicit BrushObject(COLORREF c, bool hollow = false) : GdiObject(ObjectKind::Brush), color(c), null(hollow) {}
  const COLORREF color;
  const bool null;
};

struct FontObject : GdiObject {
  explicit FontObject(const LOGFONTW& f) : GdiObject(ObjectKind::Font), spec(f) {}
  const LOGFONTW spec;
};

struct PenObject : GdiObject {
  PenObject(COLORREF c, bool hollow) : GdiObject(ObjectKind::Pen), color(c), null(hollow) {}
  const COLORREF color;
  const bool null;
};

namespace objects {

HGDIOBJ insert(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> lookup(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> get(HGDIOBJ handle) {
  return std::dynamic_pointer_cast<T>(lookup(handle));
}
// Removes the handle; false for stock objects and unknown handles.
bool remove(HGDIOBJ handle);
// Drops every object but the stock ones.
void reset();
size_t count();

// The stock objects (made on first use, never deleted).
HGDIOBJ stock(int index);
// The 1x1 bitmap a memory DC starts with.
HGDIOBJ default_bitmap();
// The font of a DC that has none selected.
const LOGFONTW& system_font();
// A brush handle, or a system colour index + 1 as window classes give it.
std::shared_ptr<BrushObject> brush(HBRUSH handle);

}  // namespace objects
}  // namespace plat::gui
