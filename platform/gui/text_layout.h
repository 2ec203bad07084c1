// Breaking text into lines for DrawTextW.
#pragma once

#include <string_view>
#include <vector>

namespace plat::gui::text {

struct Line {
  size_t begin = 0;
  size_t end = 0;  // blanks at a wrap are left out
  int width = 0;
};

// Lines at CR, LF and CR LF (unless single_line); with word_break also wherever the next
// character would pass max_width: after a blank or between ideographs, else between any two
// characters when one word is wider than the line. `advances` has one width per unit.
std::vector<Line> layout_lines(std::u16string_view text, const std::vector<int>& advances,
                               bool single_line, bool word_break, int max_width);

}  // namespace plat::gui::text
