// fontconfig finds and orders the candidate faces; FreeType sizes and renders the glyphs.
// One lock guards both libraries.
#include "font_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/sys/utf.h"

namespace plat::gui::text {
namespace {

// Stands in for a LOGFONTW height of 0, and is positive so that it is taken as a cell height.
constexpr LONG kDefaultCellHeight = 16;
// Limits both the shared glyph map and each font's table of code points above the flat range. A
// full table is emptied, not trimmed.
constexpr size_t kMaxCachedGlyphs = 20000;
constexpr size_t kMaxCachedFonts = 64;
constexpr char32_t kDirectPoints = 0x100;  // code points kept in a flat table per font
// Code points below this are control characters; a Run gives them no face, no glyph and an advance
// of 0.
constexpr char32_t kFirstPrintable = 0x20;

// One font file that may supply glyphs, in fontconfig's order of preference. Its character set
// allows coverage to be tested without opening the file, and its weight and slant tell whether
// bold or italic must be imitated.
struct Candidate {
  std::string file;
  int index = 0;
  std::string family;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  FcCharSet* charset = nullptr;  // owned reference
};

// What the choice and order of candidates depend on. Height and quality are absent, so fonts
// differing in those share one candidate list.
struct FaceKey {
  std::string family;
  LONG weight;
  bool italic;
  BYTE charset;
  auto tie() const { return std::tie(family, weight, italic, charset); }
  bool operator<(const FaceKey& o) const { return tie() < o.tie(); }
};

// Everything that changes a rendered bitmap. The height is kept as the LOGFONTW gives it, since
// -16 and 16 ask for different sizes.
struct GlyphKey {
  FT_Face face;
  LONG height;
  FT_UInt index;
  bool mono;
  bool embolden;
  bool oblique;
  auto tie() const { return std::tie(face, height, index, mono, embolden, oblique); }
  bool operator<(const GlyphKey& o) const { return tie() < o.tie(); }
};

// What of a LOGFONTW a Run depends on.
struct FontKey {
  std::u16string name;
  LONG height;
  LONG weight;
  BYTE italic;
  BYTE charset;
  BYTE quality;
  auto tie() const { return std::tie(name, height, weight, italic, charset, quality); }
  bool operator<(const FontKey& o) const { return tie() < o.tie(); }
};

// For one code point in one font: the first candidate with a face that has it (-1: none)
// and that face's glyph.
struct PointEntry {
  // Separates a code point not yet looked up from one that was looked up and found in no face;
  // first is -1 in both cases.
  bool known = false;
  int first = -1;
  std::shared_ptr<const Glyph> glyph;
};

// What the Runs of one font learnt: the candidates, each used face's metrics, and per code
// point the face and glyph, so a Run of text seen before asks neither library again.
struct FontCache {
  // Points into the engine's sets_, whose entries are never erased and do not move as the map
  // grows.
  const std::vector<Candidate>* candidates = nullptr;
  // Runs parallel to candidates; an empty slot is a face not yet measured at this size.
  std::vector<std::optional<Metrics>> metrics;
  std::array<PointEntry, kDirectPoints> direct;
  std::unordered_map<char32_t, PointEntry> other;
  PointEntry& entry(char32_t cp) { return cp < kDirectPoints ? direct[cp] : other[cp]; }
};

// The face's ascent and descent in font units: the Windows metrics of the OS/2 table where
// the font has them.
void design_extent(FT_Face face, long* ascent, long* descent) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Version 0xFFFF is FreeType's sign for a missing table. Requiring a positive sum matters
  // because apply_size divides by it.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    *descent = os2->usWinDescent;
    return;
  }
  *ascent = face->ascender;
  *descent = -face->descender;
  if (*ascent + *descent <= 0) {
    *ascent = face->units_per_EM;
    *descent = 0;
  }
}

// Scaling font units gives 1/64 pixels; adding 32 before the shift rounds to nearest. A scaled
// value of 1000, or 15.6 pixels, gives 1032 >> 6 = 16.
int to_pixels(long units, FT_Fixed scale) { return static_cast<int>((FT_MulFix(units, scale) + 32) >> 6); }

// Holds the library handles and the caches shared by all Runs. Its methods take no lock
// themselves: the Run constructor holds the mutex across its whole use of the engine.
class Engine {
 public:
  // Never destroyed: a thread may still draw text while the program ends.
  static Engine& instance() {
    static Engine* e = new Engine;
    return *e;
  }

  std::mutex mutex;

  const std::vector<Candidate>& candidates(const LOGFONTW& font) {
    // A face name may fill the array without a terminator, so its length is bounded by
    // LF_FACESIZE.
    FaceKey key{to_utf8(std::u16string_view(font.lfFaceName, wcsnlen16(font.lfFaceName, LF_FACESIZE))),
                font.lfWeight, font.lfItalic != 0, font.lfCharSet};
    auto it = sets_.find(key);
    if (it != sets_.end()) return it->second;
    return sets_.emplace(key, sort_candidates(key)).first->second;
  }

  FT_Face face(const Candidate& c) {
    auto key = std::make_pair(c.file, c.index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (library_ && FT_New_Face(library_, c.file.c_str(), c.index, &face) != 0) face = nullptr;
    // A face that fails to open is stored as null, so the file is not tried again for every text.
    faces_.emplace(key, face);
    return face;
  }

  // Sizes the face as the LOGFONTW's height asks: < 0 the character height, > 0 the cell.
  void apply_size(FT_Face face, LONG height) {
    if (height == 0) height = kDefaultCellHeight;
    if (height < 0) {
      FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(-height));
      return;
    }
    long ascent, descent;
    design_extent(face, &ascent, &descent);
    // A cell height covers ascent plus descent, so the em is scaled down to fit. With height 16,
    // 2048 units per em and an extent of 2400, em is 16 * 64 * 2048 / 2400 = 873, about 13.6
    // pixels.
    FT_F26Dot6 em = static_cast<FT_F26Dot6>(height) * 64 * face->units_per_EM / (ascent + descent);
    // At 72 dpi one point is one pixel, so em passes through as pixels; the minimum of 64 is one
    // pixel.
    FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(em, 64), 72, 72);
  }

  // Reads the scale of the face's current size, so apply_size has to run first, as metrics_of
  // does.
  Metrics metrics(FT_Face face) {
    Metrics m;
    FT_Fixed y_scale = face->size->metrics.y_scale;
    FT_Fixed x_scale = face->size->metrics.x_scale;
    long ascent, descent;
    design_extent(face, &ascent, &descent);
    m.ascent = to_pixels(ascent, y_scale);
    m.descent = to_pixels(descent, y_scale);
    // Adding the rounded parts, rather than rounding the sum, keeps height equal to ascent plus
    // descent.
    m.height = m.ascent + m.descent;
    m.internal_leading = std::max(0, m.height - to_pixels(face->units_per_EM, y_scale));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    m.average_width = os2 && os2->xAvgCharWidth > 0 ? to_pixels(os2->xAvgCharWidth, x_scale)
                                                     : to_pixels(face->units_per_EM / 2, x_scale);
    m.max_width = to_pixels(face->max_advance_width, x_scale);
    return m;
  }

  // The returned reference lasts until a later call empties the cache. The Run constructor calls
  // this once and keeps the mutex, so it can hold on to the reference.
  FontCache& font_cache(const LOGFONTW& font) {
    FontKey key{std::u16string(font.lfFaceName, wcsnlen16(font.lfFaceName, LF_FACESIZE)), font.lfHeight,
                font.lfWeight, font.lfItalic, font.lfCharSet, font.lfQuality};
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
      if (it->second.other.size() >= kMaxCachedGlyphs) it->second.other.clear();
      return it->second;
    }
    // Dropping every font loses learnt lookups but no file or bitmap: candidates, faces and glyphs
    // live in the engine's other maps.
    if (fonts_.size() >= kMaxCachedFonts) fonts_.clear();
    FontCache& cache = fonts_[key];
    cache.candidates = &candidates(font);
    cache.metrics.resize(cache.candidates->size());
    return cache;
  }

  // The metrics of candidate c's face at the font's size (the face is sized as a side effect
  // the first time).
  const Metrics& metrics_of(FontCache& cache, int c, FT_Face face, LONG height) {
    std::optional<Metrics>& m = cache.metrics[static_cast<size_t>(c)];
    if (!m) {
      apply_size(face, height);
      m = metrics(face);
    }
    return *m;
  }

  std::shared_ptr<const Glyph> glyph(FT_Face face, const GlyphKey& key) {
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    // Runs and code point entries hold shared pointers, so the glyphs they use survive this.
    if (glyphs_.size() >= kMaxCachedGlyphs) glyphs_.clear();
    auto g = std::make_shared<Glyph>();
    apply_size(face, key.height);
    FT_Int32 flags = FT_LOAD_DEFAULT | (key.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, key.index, flags) == 0) {
      FT_GlyphSlot slot = face->glyph;
      // Thickening and slanting change the outline, so they come before rendering. Thickening also
      // widens the advance, which is why the advance is read after it.
      if (key.embolden) FT_GlyphSlot_Embolden(slot);
      if (key.oblique) FT_GlyphSlot_Oblique(slot);
      g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
      if (FT_Render_Glyph(slot, key.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
        copy_bitmap(slot, *g);
      }
    }
    // A glyph that failed to load or render is cached as well, with no coverage, and Run::glyphs
    // passes over it.
    glyphs_.emplace(key, g);
    return g;
  }

 private:
  Engine() {
    // If either library fails to start, the engine still works: without FreeType every face is
    // null, and without fontconfig there are no candidates and a Run makes up its metrics.
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    config_ = FcInitLoadConfigAndFonts();
  }

  static size_t wcsnlen16(const WCHAR* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
  }

  std::vector<Candidate> sort_candidates(const FaceKey& key) {
    std::vector<Candidate> out;
    if (!config_) return out;
    FcPattern* pattern = FcPatternCreate();
    if (!key.family.empty()) {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.family.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(key.weight > 0 ? key.weight : FW_NORMAL));
    FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // A Korean character set asks for Korean coverage, which moves such fonts forward when the
    // requested family is absent or lacks it.
    if (key.charset == HANGEUL_CHARSET) {
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ko"));
    }
    // The user's substitution rules and then the defaults must be applied before sorting, as
    // fontconfig expects a completed pattern.
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // FcFalse turns trimming off, so fonts that add no new characters stay in the list and can
    // still be the one face covering a whole text.
    FcFontSet* set = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* file = nullptr;
      FcBool scalable = FcFalse;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
      // The scalable flag in the pattern is a preference, so bitmap fonts can still turn up. They
      // are dropped here because sizing relies on font units.
      if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
      Candidate c;
      c.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
      FcPatternGetInteger(font, FC_WEIGHT, 0, &c.weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &c.slant);
      FcChar8* family = nullptr;
      if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch) {
        c.family = reinterpret_cast<const char*>(family);
      }
      FcCharSet* charset = nullptr;
      // The set is destroyed below, so strings are copied into the candidate and the character set
      // gets a reference of its own.
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch) c.charset = FcCharSetCopy(charset);
      out.push_back(std::move(c));
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    return out;
  }

  // Converts either bitmap format to one coverage byte per pixel, then records where the ink is so
  // that drawing can pass over blank parts.
  static void copy_bitmap(FT_GlyphSlot slot, Glyph& g) {
    const FT_Bitmap& b = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.rows = static_cast<int>(b.rows);
    g.coverage.assign(static_cast<size_t>(g.width) * g.rows, 0);
    int pitch = b.pitch < 0 ? -b.pitch : b.pitch;
    for (int y = 0; y < g.rows; ++y) {
      const unsigned char* row = b.buffer + static_cast<size_t>(y) * pitch;
      for (int x = 0; x < g.width; ++x) {
        // Monochrome rows hold eight pixels a byte, leftmost in the highest bit: x = 10 is bit 5
        // of byte 1. They expand to 0 or 255, so drawing sees one format.
        uint8_t value = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0) : row[x];
        g.coverage[static_cast<size_t>(y) * g.width + x] = value;
      }
    }
    for (int y = 0; y < g.rows; ++y) {
      const uint8_t* row = g.coverage.data() + static_cast<size_t>(y) * g.width;
      for (int x = 0; x < g.width;) {
        if (row[x] == 0) {
          ++x;
          continue;
        }
        int begin = x;
        bool solid = row[x] == 255;
        while (x < g.width && row[x] != 0 && (row[x] == 255) == solid) ++x;
        g.ink.push_back(InkSpan{y, begin, x, solid});
      }
    }
  }

  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::map<FaceKey, std::vector<Candidate>> sets_;
  std::map<std::pair<std::string, int>, FT_Face> faces_;
  std::map<GlyphKey, std::shared_ptr<const Glyph>> glyphs_;
  std::map<FontKey, FontCache> fonts_;
};

bool has_char(const Candidate& c, char32_t cp) { return c.charset && FcCharSetHasChar(c.charset, cp); }

// The code point starting at unit i, and how many units it takes.
char32_t code_point(std::u16string_view text, size_t i, size_t* units) {
  char16_t a = text[i];
  if (a >= 0xD800 && a < 0xDC00 && i + 1 < text.size()) {
    char16_t b = text[i + 1];
    if (b >= 0xDC00 && b < 0xE000) {
      *units = 2;
      // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. A surrogate without its partner is returned as it is.
      return 0x10000 + ((static_cast<char32_t>(a) - 0xD800) << 10) + (b - 0xDC00);
    }
  }
  *units = 1;
  return a;
}

}  // namespace

// Chooses a face for each character, gathers metrics from the faces used, then fetches glyphs and
// advances. Results are stored per UTF-16 unit, so callers can index them with positions in their
// own text.
Run::Run(const LOGFONTW& font, std::u16string_view text) {
  advances_.assign(text.size(), 0);
  glyphs_.assign(text.size(), nullptr);
  face_of_unit_.assign(text.size(), -1);

  std::vector<char32_t> points(text.size(), 0);
  // The second unit of a pair is stepped over and keeps the value 0, so it counts as unprintable
  // and takes no width.
  for (size_t i = 0, n; i < text.size(); i += n) points[i] = code_point(text, i, &n);
  // Units that start a printable character.
  auto printable = [&](size_t i) { return points[i] >= kFirstPrintable && !(text[i] >= 0xDC00 && text[i] < 0xE000); };

  Engine& e = Engine::instance();
  // Held to the end of the constructor, because faces, sizes and cache references are shared.
  // Afterwards the Run lives on its own data and needs no lock.
  std::lock_guard lock(e.mutex);
  FontCache& cache = e.font_cache(font);
  const std::vector<Candidate>& candidates = *cache.candidates;
  if (candidates.empty()) {
    // Without any font the text is invisible and has no width, but lines still get a height: 16
    // gives ascent 12 and descent 4.
    metrics_.height = std::abs(font.lfHeight ? font.lfHeight : kDefaultCellHeight);
    metrics_.ascent = metrics_.height * 4 / 5;
    metrics_.descent = metrics_.height - metrics_.ascent;
    return;
  }
  // The first candidate with a face that has the code point, learnt once per font.
  auto entry = [&](char32_t cp) -> PointEntry& {
    PointEntry& p = cache.entry(cp);
    if (!p.known) {
      p.known = true;
      for (size_t c = 0; c < candidates.size() && p.first < 0; ++c) {
        // Coverage is tested first, so font files are opened only for characters they claim to
        // have.
        if (has_char(candidates[c], cp) && e.face(candidates[c])) p.first = static_cast<int>(c);
      }
    }
    return p;
  };
  // One face that covers the whole text when there is one, else a face per character. When
  // every character's first face is the same one, that face covers the text and no earlier
  // one does.
  int shared = -2;
  bool uniform = true;
  for (size_t i = 0; i < text.size() && uniform; ++i) {
    if (!printable(i)) continue;
    int first = entry(points[i]).first;
    if (shared == -2) shared = first;
    uniform = first == shared;
  }
  int whole = -1;
  if (uniform && shared != -2) {
    // This may be -1, when no face has any of the characters. Searching on would be pointless, and
    // each character then falls back to candidate 0 below.
    whole = shared;
  } else {
    for (size_t c = 0; c < candidates.size() && whole < 0; ++c) {
      bool covers = true;
      // Example: if "A" is first found in candidate 0 and a Korean syllable in candidate 2, but 2
      // has both, the whole text uses 2 and keeps one style. Text with nothing printable is
      // covered by the first face that opens.
      for (size_t i = 0; i < text.size() && covers; ++i) covers = !printable(i) || has_char(candidates[c], points[i]);
      if (covers && e.face(candidates[c])) whole = static_cast<int>(c);
    }
  }
  std::vector<int> used;
  auto use = [&](int c) {
    if ((used.empty() || used.back() != c) && std::find(used.begin(), used.end(), c) == used.end()) used.push_back(c);
    return c;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (!printable(i)) continue;
    int chosen = whole >= 0 ? whole : entry(points[i]).first;
    // A character no face has is given to candidate 0, where FreeType returns glyph 0, the font's
    // missing-character shape.
    face_of_unit_[i] = use(chosen >= 0 ? chosen : 0);
  }
  // Empty or unprintable text still needs a face, since its metrics give the line height.
  if (used.empty()) use(whole >= 0 ? whole : 0);

  bool mono = font.lfQuality == NONANTIALIASED_QUALITY;
  bool bold = font.lfWeight >= FW_SEMIBOLD;
  std::vector<FT_Face> used_faces(used.size(), nullptr);
  bool first = true;
  for (size_t j = 0; j < used.size(); ++j) {
    FT_Face face = e.face(candidates[used[j]]);
    if (!face) continue;
    used_faces[j] = face;
    const Metrics& m = e.metrics_of(cache, used[j], face, font.lfHeight);
    if (first) {
      metrics_ = m;
      first = false;
    }
    // The line must hold the tallest of the faces: 12 above and 4 below with 14 above and 3 below
    // gives 14 and 4, height 18. Average width and the other values stay those of the first face.
    metrics_.ascent = std::max(metrics_.ascent, m.ascent);
    metrics_.descent = std::max(metrics_.descent, m.descent);
    metrics_.height = metrics_.ascent + metrics_.descent;
  }
  metrics_.weight = font.lfWeight ? font.lfWeight : FW_NORMAL;
  // Stored in the order of `used`, which is the numbering face_of_unit_ has at the end and
  // family_of relies on.
  for (int c : used) families_.push_back(candidates[c].family);

  auto glyph_in = [&](int c, FT_Face face, char32_t cp) {
    GlyphKey key{face, font.lfHeight, FT_Get_Char_Index(face, cp), mono,
                 bold && candidates[c].weight < FC_WEIGHT_DEMIBOLD, font.lfItalic && candidates[c].slant == FC_SLANT_ROMAN};
    return e.glyph(face, key);
  };
  // From here on face_of_unit_ holds the place in `used`.
  for (size_t i = 0; i < text.size(); ++i) {
    int c = face_of_unit_[i];
    if (c < 0) continue;
    size_t j = used.size() == 1 ? 0 : static_cast<size_t>(std::find(used.begin(), used.end(), c) - used.begin());
    face_of_unit_[i] = static_cast<int>(j);
    FT_Face face = used_faces[j];
    if (!face) continue;
    PointEntry& p = cache.entry(points[i]);
    // An entry's glyph belongs to its first face. When the whole text uses another face, or the
    // point was never looked up, the glyph comes from the engine's map and the entry is left
    // alone.
    if (p.known && p.first == c) {
      if (!p.glyph) p.glyph = glyph_in(c, face, points[i]);
      glyphs_[i] = p.glyph;
    } else {
      glyphs_[i] = glyph_in(c, face, points[i]);
    }
    advances_[i] = glyphs_[i]->advance;
  }
}

void Run::glyphs(size_t begin, size_t end,
                 const std::function<void(size_t unit, const Glyph& glyph)>& sink) const {
  end = std::min(end, glyphs_.size());
  for (size_t i = begin; i < end; ++i) {
    // Spaces, control characters and failed glyphs have nothing to draw; their widths reach the
    // caller through the advances.
    if (glyphs_[i] && !glyphs_[i]->coverage.empty()) sink(i, *glyphs_[i]);
  }
}

std::string Run::family_of(size_t unit) const {
  // Control characters and the second half of a pair have no face, and give an empty name.
  if (unit >= face_of_unit_.size() || face_of_unit_[unit] < 0) return std::string();
  return families_[static_cast<size_t>(face_of_unit_[unit])];
}

}  // namespace plat::gui::text

// fontconfig keeps a block from its initialisation until FcFini, which is never called here
// (see Engine::instance); leak checking is told so.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_GUI_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PLAT_GUI_LEAK_CHECKS)
// LeakSanitizer finds this function by its name, so the name and the C linkage have to stay as
// they are.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
