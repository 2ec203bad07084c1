/*
 * Turns a canvas into a palette plus one 8-bit index per pixel, and back. Quantise chooses the
 * palette itself: it counts the distinct colours, splits their list into as many boxes as colours
 * are wanted and averages each box into one entry. Index instead looks up each pixel in a palette
 * it is given, and Expand rebuilds a canvas from either result. Boxes are ranges in one shared
 * colour list, so sorting may move colours only within the box being split.
 */
#include "palette.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace artwork {

namespace {

struct Colour {
  Rgb rgb;
  std::uint64_t count;
};

struct Box {
  std::size_t begin, end;  // range in the colour list
};

int Component(const Rgb& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

std::uint32_t Key(const Rgb& c) { return static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b; }

// The widest channel of a box and its extent.
std::pair<int, int> Widest(const std::vector<Colour>& colours, const Box& box) {
  int best = 0, extent = -1;
  for (int axis = 0; axis < 3; ++axis) {
    int lo = 255, hi = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      lo = std::min(lo, Component(colours[i].rgb, axis));
      hi = std::max(hi, Component(colours[i].rgb, axis));
    }
    if (hi - lo > extent) {
      extent = hi - lo;
      best = axis;
    }
  }
  return {best, extent};
}

Rgb Mean(const std::vector<Colour>& colours, const Box& box) {
  std::uint64_t r = 0, g = 0, b = 0, n = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    r += colours[i].rgb.r * colours[i].count;
    g += colours[i].rgb.g * colours[i].count;
    b += colours[i].rgb.b * colours[i].count;
    n += colours[i].count;
  }
  // Adding n / 2 rounds to the nearest value: 10 and 11, one pixel each, give (21 + 1) / 2 = 11. n
  // is not zero, as each box holds at least one counted colour.
  return {static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
          static_cast<std::uint8_t>((b + n / 2) / n)};
}

}  // namespace

bool Quantise(const Canvas& canvas, std::size_t wanted, IndexedImage* out, std::string* error) {
  std::map<std::uint32_t, std::uint64_t> histogram;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) ++histogram[Key(canvas.at(x, y))];
  if (histogram.size() < wanted) {
    *error = "only " + std::to_string(histogram.size()) + " colours, " + std::to_string(wanted) + " wanted";
    return false;
  }
  std::vector<Colour> colours;
  for (const auto& [key, count] : histogram)
    colours.push_back({{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                        static_cast<std::uint8_t>(key)},
                       count});

  std::vector<Box> boxes{{0, colours.size()}};
  while (boxes.size() < wanted) {
    std::size_t pick = boxes.size();
    int pickExtent = 0, pickAxis = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // A single colour cannot be split. The canvas has at least wanted colours and there are
      // still fewer boxes, so some box holds two or more and pick ends up valid.
      if (boxes[i].end - boxes[i].begin < 2) continue;
      auto [axis, extent] = Widest(colours, boxes[i]);
      if (pick == boxes.size() || extent > pickExtent) {
        pick = i;
        pickExtent = extent;
        pickAxis = axis;
      }
    }
    Box box = boxes[pick];
    // Key breaks ties between equal components, so the order, and with it the palette, does not
    // depend on how the sort works.
    std::sort(colours.begin() + box.begin, colours.begin() + box.end, [pickAxis](const Colour& a, const Colour& b) {
      return std::make_tuple(Component(a.rgb, pickAxis), Key(a.rgb)) < std::make_tuple(Component(b.rgb, pickAxis), Key(b.rgb));
    });
    std::uint64_t total = 0, running = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
    std::size_t split = box.begin + 1;
    // Cuts where half the pixels are reached. Counts 1, 2, 5 give running sums 1 and 3 of 8, and
    // the loop ends there, so that the last colour is left for the second box.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      running += colours[i].count;
      split = i + 1;
      if (running * 2 >= total) break;
    }
    boxes[pick] = {box.begin, split};
    boxes.push_back({split, box.end});
  }

  // One palette entry per box; neighbouring boxes may average to the same colour, so nudge
  // repeats until every entry is distinct.
  std::map<std::uint32_t, std::uint8_t> indexOf;
  out->palette.clear();
  std::map<std::uint32_t, bool> taken;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Rgb mean = Mean(colours, boxes[i]);
    Rgb c = mean;
    for (int step = 1; taken.count(Key(c)); ++step) {
      // Steps 1, 2, 3, 4 give +1, -1, +2, -2, measured from the mean and not from the last try, so
      // blue moves as little as needed.
      int delta = (step % 2 ? 1 : -1) * ((step + 1) / 2);
      c.b = static_cast<std::uint8_t>(std::clamp(mean.b + delta, 0, 255));
    }
    taken[Key(c)] = true;
    out->palette.push_back(c);
    for (std::size_t k = boxes[i].begin; k < boxes[i].end; ++k) indexOf[Key(colours[k].rgb)] = static_cast<std::uint8_t>(i);
  }
  out->width = canvas.width();
  out->height = canvas.height();
  out->indices.clear();
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) out->indices.push_back(indexOf[Key(canvas.at(x, y))]);
  return true;
}

// The first equal entry gives the index. A failure leaves out with the size, the palette and the
// indices gathered so far, so use it only after true.
bool Index(const Canvas& canvas, const std::vector<Rgb>& palette, IndexedImage* out, std::string* error) {
  out->width = canvas.width();
  out->height = canvas.height();
  out->palette = palette;
  out->indices.clear();
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      auto it = std::find(palette.begin(), palette.end(), canvas.at(x, y));
      if (it == palette.end()) {
        *error = "a pixel outside the palette";
        return false;
      }
      out->indices.push_back(static_cast<std::uint8_t>(it - palette.begin()));
    }
  return true;
}

// Needs width * height indices, row by row, each below the palette's size.
Canvas Expand(const IndexedImage& image) {
  Canvas c(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) c.set(x, y, image.palette[image.indices[static_cast<std::size_t>(y) * image.width + x]]);
  return c;
}

}  // namespace artwork
