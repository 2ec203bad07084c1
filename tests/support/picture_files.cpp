/*
 * Reads PNG and SVG files into plain structs for tests to check. The PNG goes through libpng's
 * simplified API to RGB bytes. The SVG goes through expat, whose callbacks fill a ParsedSvg by way
 * of the SvgState handed to them as user data. A file that cannot be decoded or parsed shows in ok
 * or well_formed; no test is failed here.
 */
#include "picture_files.h"

#include <expat.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support {

bool DecodedPng::near(int x, int y, int r, int g, int b, int tolerance) const {
  // A point outside the picture matches no colour.
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

DecodedPng DecodePng(const std::filesystem::path& file) {
  DecodedPng out;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return out;
  // Set between the two calls: it makes libpng convert whatever the file holds to 3 bytes a pixel,
  // and PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

namespace {

struct SvgState {
  ParsedSvg* out;
  int depth = 0;
  int text_depth = 0;  // inside <text> when > 0
};

void Start(void* data, const XML_Char* name, const XML_Char**) {
  auto* s = static_cast<SvgState*>(data);
  if (s->depth++ == 0) s->out->root = name;
  ++s->out->elements;
  // Elements inside a text element deepen the count: a tspan takes it from 1 to 2 and its end back
  // to 1, so its characters join the same entry.
  if (std::strcmp(name, "text") == 0 && s->text_depth++ == 0) s->out->texts.emplace_back();
  else if (s->text_depth) ++s->text_depth;
}

void End(void* data, const XML_Char*) {
  auto* s = static_cast<SvgState*>(data);
  --s->depth;
  if (s->text_depth) --s->text_depth;
}

void Characters(void* data, const XML_Char* text, int length) {
  auto* s = static_cast<SvgState*>(data);
  // expat may hand over one run of text in several pieces, hence the append.
  if (s->text_depth) s->out->texts.back().append(text, static_cast<size_t>(length));
}

}  // namespace

bool ParsedSvg::has_text(const std::string& s, bool part) const {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return part ? t.find(s) != std::string::npos : t == s; });
}

ParsedSvg ParseSvg(const std::filesystem::path& file) {
  ParsedSvg out;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  XML_Parser parser = XML_ParserCreate("UTF-8");
  SvgState state{&out};
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Characters);
  // The final 1 marks the end of the input, so an element left open is an error too.
  out.well_formed = !text.empty() && XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  if (!out.well_formed) out.error = text.empty() ? "empty file" : XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  return out;
}

}  // namespace testing_support
