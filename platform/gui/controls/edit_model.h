// The text of an edit control, its lines (paragraphs broken at words when it wraps), the
// selection and the scroll position. A change lays out again only the paragraphs it touched.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gui::controls {

struct EditLine {
  size_t begin = 0;
  size_t end = 0;  // before the line break, or where the line wraps
};

class EditModel {
 public:
  // The advance in pixels of each UTF-16 unit of a paragraph (no line breaks in it).
  using Measure = std::function<std::vector<int>(std::u16string_view paragraph)>;

  static constexpr size_t kDefaultLimit = 32767;

  // How lines are made; lays the whole text out again.
  void configure(Measure measure, bool multiline, bool wrap, int width);

  const std::u16string& text() const { return text_; }
  // Replaces the whole text (the limit does not apply); the selection and scrolling start
  // again at the top.
  void set_text(std::u16string_view text);
  // Replaces the selection with as much of `text` as the limit allows, leaving the caret
  // after it. Returns the number of units inserted.
  size_t replace_selection(std::u16string_view text);
  // EM_SETSEL: start -1 removes the selection, end -1 is the end of the text; the caret goes
  // to `end`.
  void set_selection(long start, long end);
  size_t selection_start() const { return std::min(anchor_, caret_); }
  size_t selection_end() const { return std::max(anchor_, caret_); }
  size_t caret() const { return caret_; }
  void set_caret(size_t position);

  size_t limit() const { return limit_; }
  void set_limit(size_t limit) { limit_ = limit; }

  size_t line_count() const { return lines_.size(); }
  const EditLine& line(size_t index) const { return lines_[index]; }
  // The line that holds a character position (a position where a line wraps is the start
  // of the next line).
  size_t line_of(size_t position) const;

  // Scrolling: the first line shown and, for lines that do not wrap, the pixels scrolled to
  // the left.
  size_t first_line() const { return first_line_; }
  void set_first_line(size_t line);
  int x_offset() const { return x_offset_; }
  // Scrolls so that the caret is inside `visible_lines` lines and `width` pixels.
  void scroll_to_caret(size_t visible_lines, int width);

  // Pixels from the start of its line to a position.
  int x_of(size_t position) const;
  // The position nearest to `x` pixels (from the start of the line, scrolling included) in
  // a line.
  size_t position_in_line(size_t line, int x) const;

 private:
  size_t paragraph_start_before(size_t position) const;
  size_t paragraph_end_after(size_t position) const;
  std::vector<EditLine> layout(size_t from, size_t to) const;
  void layout_paragraph(size_t begin, size_t end, std::vector<EditLine>& out) const;
  void layout_all();

  Measure measure_;
  bool multiline_ = true;
  bool wrap_ = false;
  int width_ = 0;
  std::u16string text_;
  std::vector<EditLine> lines_{EditLine{}};
  size_t anchor_ = 0;
  size_t caret_ = 0;
  size_t limit_ = kDefaultLimit;
  size_t first_line_ = 0;
  int x_offset_ = 0;
};

}  // namespace plat::gui::controls
