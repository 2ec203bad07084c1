/*
 * Finds an installed font through fontconfig, loads it with FreeType and blends its glyphs onto a
 * canvas. Open has to succeed and SetSize has to be called before measuring or drawing, as these
 * work on the open face at its current size. DrawInBox works out a baseline and calls DrawCentred,
 * which measures with Width and calls Draw.
 */
#include "text_painter.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <vector>

namespace artwork {

namespace {

std::vector<char32_t> CodePoints(const std::string& utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    // The mask keeps the lead byte's payload bits. The bytes EA B0 80 have extra = 2: 0xEA & 0x0F
    // = 0x0A, then 0x2B0, then 0xAC00.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string MatchFont(const std::string& pattern, std::string* family) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pat, &result);
  std::string file;
  if (match) {
    FcChar8* path = nullptr;
    FcChar8* name = nullptr;
    // The strings belong to match, so they are copied before it is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) *family = reinterpret_cast<char*>(name);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  FcConfigDestroy(config);
  return file;
}

}  // namespace

TextPainter::~TextPainter() {
  // The face goes first, because FT_Done_FreeType frees the library's faces too.
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool TextPainter::Open(const std::string& pattern, const std::string& family, std::string* error) {
  std::string matched;
  file_ = MatchFont(pattern, &matched);
  if (file_.empty() || matched != family) {
    *error = "the font " + family + " is not installed (fonts-nanum)";
    return false;
  }
  if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, file_.c_str(), 0, &face_) != 0) {
    *error = "cannot load the font " + file_;
    return false;
  }
  return true;
}

void TextPainter::SetSize(int pixels) { FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)); }

int TextPainter::Width(const std::string& utf8) {
  // Advances are in 1/64 pixel, so the sum is divided once at the end. Glyphs that fail to load
  // add nothing, just as Draw skips them.
  long width = 0;
  for (char32_t cp : CodePoints(utf8))
    if (FT_Load_Char(face_, cp, FT_LOAD_DEFAULT) == 0) width += face_->glyph->advance.x;
  return static_cast<int>(width / 64);
}

void TextPainter::Draw(Canvas& canvas, float x, float y, const std::string& utf8, Rgb colour) {
  long pen = std::lround(x * 64);
  int baseline = static_cast<int>(std::lround(y));
  for (char32_t cp : CodePoints(utf8)) {
    if (FT_Load_Char(face_, cp, FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot g = face_->glyph;
    int left = static_cast<int>(pen / 64) + g->bitmap_left;
    // bitmap_top counts up from the baseline while y grows downwards: baseline 39 and bitmap_top
    // 17 put the first row at 22.
    int top = baseline - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        unsigned char cover = g->bitmap.buffer[row * g->bitmap.pitch + col];
        canvas.blend(left + static_cast<int>(col), top + static_cast<int>(row), colour, cover / 255.0f);
      }
    pen += g->advance.x;
  }
}

void TextPainter::DrawCentred(Canvas& canvas, float cx, float y, const std::string& utf8, Rgb colour) {
  Draw(canvas, std::round(cx - Width(utf8) / 2.0f), y, utf8, colour);
}

void TextPainter::DrawInBox(Canvas& canvas, const Rect& box, const std::string& utf8, Rgb colour, float dy) {
  // Hangul syllables fill roughly the ascender height; centre that band.
  float ascent = face_->size->metrics.ascender / 64.0f;
  float descent = -face_->size->metrics.descender / 64.0f;
  float inkHeight = (ascent + descent) * 0.78f;
  // With a box from 0 to 40, ascent 20 and descent 5, inkHeight is 19.5 and the baseline 20 + 9.75
  // - 1.75 = 28; a positive dy moves the text down.
  float baseline = (box.top + box.bottom) / 2 + inkHeight / 2 - descent * 0.35f + dy;
  DrawCentred(canvas, (box.left + box.right) / 2, std::round(baseline), utf8, colour);
}

}  // namespace artwork
