// Edit text, line layout, selection and scrolling.
#include "edit_model.h"

#include <algorithm>

#include "text_layout.h"

namespace plat::gui::controls {
namespace {

// Holds the text of an edit control with its caret, anchor and scroll position, and a vector of
// lines sorted by begin. set_text and configure lay out the whole text; replace_selection lays out
// the paragraphs around the change and shifts the lines after it. The queries between positions,
// lines and pixels search that vector and call measure_. Each layout yields at least one line,
// even for empty text, and the clamping to lines_.size() - 1 depends on it.
bool is_break(char16_t c) { return c == u'\r' || c == u'\n'; }

size_t break_length(std::u16string_view text, size_t at) {
  return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
}

}  // namespace

void EditModel::configure(Measure measure, bool multiline, bool wrap, int width) {
  measure_ = std::move(measure);
  multiline_ = multiline;
  wrap_ = wrap && multiline;
  width_ = std::max(width, 1);
  layout_all();
}

void EditModel::layout_all() {
  lines_ = layout(0, text_.size());
  set_first_line(first_line_);
}

// Moves back over the break just before `position` too: a CR there and an LF at `position`
// make one break.
size_t EditModel::paragraph_start_before(size_t position) const {
  // With "ab\r\ncd" and position 4, p goes back over LF and CR to 2 and then to 0, so the
  // paragraph before the break is laid out again too.
  size_t p = position;
  while (p > 0 && is_break(text_[p - 1]) && position - p < 2) --p;
  while (p > 0 && !is_break(text_[p - 1])) --p;
  return p;
}

// The end (break position, or the text's end) of the paragraph after the one holding
// `position`.
size_t EditModel::paragraph_end_after(size_t position) const {
  size_t n = text_.size();
  size_t p = position;
  while (p < n && !is_break(text_[p])) ++p;
  if (p >= n) return n;
  // The following paragraph is taken in because an edit can change the break between the two: a CR
  // put in before an LF makes one break of both. In "ab\ncd\nef", position 1 gives 5.
  p += break_length(text_, p);
  while (p < n && !is_break(text_[p])) ++p;
  return p;
}

void EditModel::layout_paragraph(size_t begin, size_t end, std::vector<EditLine>& out) const {
  if (begin == end || !wrap_ || !measure_) {
    out.push_back(EditLine{begin, end});
    return;
  }
  std::u16string_view paragraph(text_.data() + begin, end - begin);
  std::vector<int> advances = measure_(paragraph);
  advances.resize(paragraph.size(), 0);
  std::vector<text::Line> lines = text::layout_lines(paragraph, advances, true, true, width_);
  if (lines.empty()) lines.push_back(text::Line{0, paragraph.size(), 0});
  for (const text::Line& l : lines) out.push_back(EditLine{begin + l.begin, begin + l.end});
}

// Lines of the paragraphs from `from` (a paragraph start) to `to` (a paragraph end).
std::vector<EditLine> EditModel::layout(size_t from, size_t to) const {
  std::vector<EditLine> out;
  if (!multiline_) {
    out.push_back(EditLine{0, text_.size()});
    return out;
  }
  size_t start = from;
  for (;;) {
    size_t end = start;
    while (end < to && !is_break(text_[end])) ++end;
    layout_paragraph(start, end, out);
    // Tested before the break is skipped, so "a\n" gives {0, 1} and then the empty line {2, 2}.
    if (end >= to) break;
    start = end + break_length(text_, end);
  }
  return out;
}

void EditModel::set_text(std::u16string_view text) {
  text_.assign(text);
  anchor_ = caret_ = 0;
  first_line_ = 0;
  x_offset_ = 0;
  layout_all();
}

size_t EditModel::replace_selection(std::u16string_view inserted) {
  size_t a = selection_start(), b = selection_end();
  size_t kept = text_.size() - (b - a);
  // Text from set_text may exceed the limit; room is then 0 instead of wrapping round. With limit
  // 10, 9 units and 2 of them selected, kept is 7 and at most 3 go in.
  size_t room = limit_ > kept ? limit_ - kept : 0;
  if (inserted.size() > room) inserted = inserted.substr(0, room);
  if (!multiline_) {
    text_.replace(a, b - a, inserted);
    anchor_ = caret_ = a + inserted.size();
    layout_all();
    return inserted.size();
  }
  // Both bounds are read from the text before the edit: from lies at or before a and stays put,
  // old_to lies at or after b and moves by delta.
  size_t from = paragraph_start_before(a);
  size_t old_to = paragraph_end_after(b);
  text_.replace(a, b - a, inserted);
  ptrdiff_t delta = static_cast<ptrdiff_t>(inserted.size()) - static_cast<ptrdiff_t>(b - a);
  size_t new_to = static_cast<size_t>(static_cast<ptrdiff_t>(old_to) + delta);
  std::vector<EditLine> fresh = layout(from, new_to);
  auto first = std::lower_bound(lines_.begin(), lines_.end(), from,
                                [](const EditLine& l, size_t p) { return l.begin < p; });
  // upper_bound also takes in a line that begins at old_to itself, an empty last paragraph of the
  // range.
  auto last = std::upper_bound(first, lines_.end(), old_to,
                               [](size_t p, const EditLine& l) { return p < l.begin; });
  for (auto it = last; it != lines_.end(); ++it) {
    it->begin += delta;
    it->end += delta;
  }
  auto at = lines_.erase(first, last);
  lines_.insert(at, fresh.begin(), fresh.end());
  anchor_ = caret_ = a + inserted.size();
  set_first_line(first_line_);
  return inserted.size();
}

void EditModel::set_selection(long start, long end) {
  size_t n = text_.size();
  auto clamp = [n](long v) { return v < 0 ? n : std::min(static_cast<size_t>(v), n); };
  if (start == -1) {
    anchor_ = caret_;
    return;
  }
  anchor_ = clamp(start);
  caret_ = clamp(end);
}

void EditModel::set_caret(size_t position) { anchor_ = caret_ = std::min(position, text_.size()); }

size_t EditModel::line_of(size_t position) const {
  // Finds the last line that begins at or before position, so the units of a break belong to the
  // line in front of them.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), position,
                             [](size_t p, const EditLine& l) { return p < l.begin; });
  return it == lines_.begin() ? 0 : static_cast<size_t>(it - lines_.begin()) - 1;
}

void EditModel::set_first_line(size_t line) { first_line_ = std::min(line, lines_.size() - 1); }

int EditModel::x_of(size_t position) const {
  const EditLine& l = lines_[line_of(position)];
  if (!measure_ || position <= l.begin) return 0;
  std::vector<int> advances = measure_(std::u16string_view(text_.data() + l.begin, std::min(position, l.end) - l.begin));
  int x = 0;
  for (int a : advances) x += a;
  return x;
}

size_t EditModel::position_in_line(size_t index, int x) const {
  const EditLine& l = lines_[std::min(index, lines_.size() - 1)];
  if (!measure_ || l.end == l.begin) return l.begin;
  std::vector<int> advances = measure_(std::u16string_view(text_.data() + l.begin, l.end - l.begin));
  int pen = 0;
  for (size_t i = 0; i < advances.size(); ++i) {
    // The middle of a unit decides: with advances 8 and 8, x 3 gives the first position and x 5
    // the second.
    if (x < pen + advances[i] / 2) return l.begin + i;
    pen += advances[i];
  }
  return l.end;
}

void EditModel::scroll_to_caret(size_t visible_lines, int width) {
  visible_lines = std::max<size_t>(visible_lines, 1);
  size_t line = line_of(caret_);
  if (line < first_line_) first_line_ = line;
  if (line >= first_line_ + visible_lines) first_line_ = line - visible_lines + 1;
  if (wrap_ || width <= 0) {
    x_offset_ = 0;
    return;
  }
  int x = x_of(caret_);
  // The caret lands a third of the width inside the edge it crossed, which leaves room before the
  // next scroll: with width 90, x 80 and offset 100, the offset becomes 50.
  if (x < x_offset_) x_offset_ = std::max(0, x - width / 3);
  if (x > x_offset_ + width) x_offset_ = x - width * 2 / 3;
}

}  // namespace plat::gui::controls
