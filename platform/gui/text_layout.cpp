// Line breaking: hard breaks, then word wrap within a width.
#include "text_layout.h"

namespace plat::gui::text {
namespace {

// Turns text into ranges of code units with their pixel widths. layout_lines cuts at hard breaks
// and hands each paragraph to a Breaker, which stores it whole or wraps it, collecting lines in
// text order. Text and advances share one index, so advances needs an entry for each unit.
bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

bool is_ideograph(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

class Breaker {
 public:
  Breaker(std::u16string_view text, const std::vector<int>& advances, int max_width)
      : text_(text), advances_(advances), max_width_(max_width) {}

  void add(size_t begin, size_t end, bool trim) {
    if (trim) {
      while (end > begin && is_blank(text_[end - 1])) --end;
    }
    int width = 0;
    for (size_t i = begin; i < end; ++i) width += advances_[i];
    lines.push_back(Line{begin, end, width});
  }

  void wrap(size_t begin, size_t end) {
    if (begin == end) {
      add(begin, end, false);
      return;
    }
    size_t start = begin;
    while (start < end) {
      int width = 0;
      size_t i = start;
      size_t last_break = 0;
      while (i < end) {
        // The first unit is taken even when wider than the line; otherwise the loop would never
        // advance.
        if (width + advances_[i] > max_width_ && i > start) break;
        width += advances_[i];
        if (is_blank(text_[i]) || (i + 1 < end && (is_ideograph(text_[i]) || is_ideograph(text_[i + 1])))) {
          last_break = i + 1;
        }
        ++i;
      }
      if (i >= end) {
        add(start, end, true);
        return;
      }
      size_t cut = i;
      // With advances of 10 and a limit of 35, "ab cd" overflows at 'c'; the cut falls back to 3
      // and the trimmed line is "ab", width 20.
      if (!is_blank(text_[i]) && last_break > start) cut = last_break;
      // Keeps a surrogate pair together, unless that would leave the line empty.
      if (cut > start + 1 && is_low_surrogate(text_[cut])) --cut;
      add(start, cut, true);
      start = cut;
      while (start < end && is_blank(text_[start])) ++start;
    }
  }

  std::vector<Line> lines;

 private:
  std::u16string_view text_;
  const std::vector<int>& advances_;
  int max_width_;
};

}  // namespace

std::vector<Line> layout_lines(std::u16string_view text, const std::vector<int>& advances,
                               bool single_line, bool word_break, int max_width) {
  Breaker breaker(text, advances, max_width);
  if (text.empty()) return breaker.lines;
  size_t n = text.size();
  size_t start = 0;
  for (;;) {
    size_t end = start;
    if (single_line) {
      end = n;
    } else {
      while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    }
    if (word_break) {
      breaker.wrap(start, end);
    } else {
      breaker.add(start, end, false);
    }
    if (end >= n) break;
    end += (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1;
    // A final break adds no empty line: "a\n" gives one line, "a\n\nb" three.
    if (end >= n) break;
    start = end;
  }
  return breaker.lines;
}

}  // namespace plat::gui::text
