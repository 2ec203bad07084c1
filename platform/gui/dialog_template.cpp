// Parsing DLGTEMPLATE: header, menu, class, title, font, then the DWORD-aligned items.
#include "dialog_template.h"

#include <cstring>

namespace plat::gui {
namespace {

// In a name field this value announces that a number follows instead of text.
constexpr WORD kOrdinalMark = 0xFFFF;
constexpr WORD kExtendedSignature = 0xFFFF;

struct PredefinedClass {
  WORD atom;
  const char16_t* name;
};
// Templates may name these control classes by number; class_of_ordinal turns the number into the
// name that DialogItemTemplate stores.
const PredefinedClass kPredefinedClasses[] = {{0x0080, u"BUTTON"},    {0x0081, u"EDIT"},
                                              {0x0082, u"STATIC"},    {0x0083, u"LISTBOX"},
                                              {0x0084, u"SCROLLBAR"}, {0x0085, u"COMBOBOX"}};

// A bounds-checked cursor with a sticky failure flag. After one short read, later reads give zero,
// so the parser can read a run of fields and test ok() once at the end.
class Reader {
 public:
  Reader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  bool ok() const { return ok_; }

  template <class T>
  T read() {
    T value{};
    if (!ok_ || size_ - pos_ < sizeof(T)) {
      ok_ = false;
      return value;
    }
    // Copying the bytes avoids an unaligned access, since a field need not sit at its natural
    // alignment in the data.
    std::memcpy(&value, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }

  std::u16string read_string() {
    std::u16string s;
    // A failed read returns 0 and clears ok_, so a string without a terminator ends at the end of
    // the data instead of looping on.
    for (WORD c = read<WORD>(); ok_ && c != 0; c = read<WORD>()) s.push_back(static_cast<char16_t>(c));
    return s;
  }

  // A string, or 0xFFFF and a number, or an empty 0.
  void read_name(std::u16string& name, WORD& ordinal) {
    WORD first = read<WORD>();
    if (first == 0) return;
    if (first == kOrdinalMark) {
      ordinal = read<WORD>();
      return;
    }
    name.push_back(static_cast<char16_t>(first));
    name += read_string();
  }

  void skip(size_t n) {
    if (size_ - pos_ < n) {
      ok_ = false;
      return;
    }
    pos_ += n;
  }

  // Rounds up relative to the start of the template, not to the memory address. With n = 4,
  // position 26 gives 29 / 4 * 4 = 28 and skips 2 bytes, while 28 stays where it is.
  void align(size_t n) {
    size_t aligned = (pos_ + n - 1) / n * n;
    skip(aligned - pos_);
  }

  const uint8_t* here() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// An unknown number gives an empty name, which makes parse_dialog_template refuse the template.
std::u16string class_of_ordinal(WORD atom) {
  for (const PredefinedClass& c : kPredefinedClasses) {
    if (c.atom == atom) return c.name;
  }
  return std::u16string();
}

}  // namespace

bool parse_dialog_template(const void* data, size_t size, DialogTemplate* out) {
  if (!data || !out) return false;
  Reader r(data, size);
  DialogTemplate t;
  t.style = r.read<DWORD>();
  // The extended layout begins with a version word and then 0xFFFF, which lands in the upper half
  // of this little-endian DWORD.
  if (r.ok() && (t.style >> 16) == kExtendedSignature) return false;  // DLGTEMPLATEEX
  t.ex_style = r.read<DWORD>();
  WORD count = r.read<WORD>();
  t.x = r.read<short>();
  t.y = r.read<short>();
  t.cx = r.read<short>();
  t.cy = r.read<short>();
  std::u16string menu;
  WORD menu_id = 0, class_atom = 0;
  // The menu is not kept, but its field has variable length and must be read to reach the class
  // name.
  r.read_name(menu, menu_id);
  r.read_name(t.class_name, class_atom);
  t.title = r.read_string();
  if (t.style & DS_SETFONT) {
    t.point_size = r.read<WORD>();
    t.font = r.read_string();
  }
  for (WORD i = 0; i < count && r.ok(); ++i) {
    // Strings and creation data can leave the cursor on an odd WORD, and each item header starts
    // on a DWORD boundary.
    r.align(sizeof(DWORD));
    DialogItemTemplate item;
    item.style = r.read<DWORD>();
    item.ex_style = r.read<DWORD>();
    item.x = r.read<short>();
    item.y = r.read<short>();
    item.cx = r.read<short>();
    item.cy = r.read<short>();
    item.id = r.read<WORD>();
    WORD atom = 0;
    r.read_name(item.class_name, atom);
    if (atom) item.class_name = class_of_ordinal(atom);
    r.read_name(item.text, item.text_ordinal);
    WORD extra = r.read<WORD>();
    if (extra && r.ok()) {
      // The start is taken before skip moves the cursor, and bytes are copied once skip has
      // confirmed that they all lie within the data.
      const uint8_t* start = r.here();
      r.skip(extra);
      if (r.ok()) item.creation_data.assign(start, start + extra);
    }
    if (item.class_name.empty()) return false;
    t.items.push_back(std::move(item));
  }
  // The result is moved out after this last check, so a failed parse leaves the caller's template
  // untouched.
  if (!r.ok()) return false;
  *out = std::move(t);
  return true;
}

}  // namespace plat::gui
