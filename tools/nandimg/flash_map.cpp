/*
 * Draws the flash as a grid of cells beside a legend. BlockKinds first gives every block one kind,
 * by painting general areas and then more specific ones over them. The cells and the legend are
 * both made from that one list, so the legend counts a block under the kind its cell shows. Bad
 * and reserved are not kinds: they come from the block status and are drawn over, or in place of,
 * the kind's colour.
 */
#include "flash_map.h"

#include <algorithm>
#include <vector>

#include "region_walk.h"

namespace nandimg {
namespace {

using namespace map_style;
using plotfile::Canvas;

constexpr double kTitlePx = 17;
constexpr double kLegendPx = 13;
constexpr double kNumberPx = 10.5;
constexpr int kLegendRow = 24;
constexpr int kSwatch = 14;
constexpr int kDot = 4;
constexpr int kColumnLabelEvery = 4;

// What a block's cell shows: a region (0..5 as in kRegions), a record, the marker area, unused.
enum Kind { kMarkerAreaKind = static_cast<int>(kRegions.size()), kMarkerKind, kChecksumKind, kUnusedKind, kKinds };

Rgb KindColour(int kind) {
  // In the order of the kinds that follow the regions. With six regions kChecksumKind is 8, which
  // picks entry 2; a new kind needs its colour at the same position.
  static const Rgb kOthers[] = {kMarkerArea, kMarker, kChecksum, kUnused};
  return kind < kMarkerAreaKind ? kRegionColours[kind] : kOthers[kind - kMarkerAreaKind];
}

std::vector<int> BlockKinds(const Survey& s) {
  std::vector<int> kinds(s.geometry.dwNumBlocks, kUnusedKind);
  const uint32_t area = kMarkerAreaAddress / s.geometry.dwBytesPerBlock;
  // The area runs to the end of the window in which the second slot's checksum record may lie, and
  // is cut at the end of the chip.
  for (uint32_t b = area; b < area + kChecksumSecondOffset + kRecordWindowBlocks && b < kinds.size(); ++b)
    kinds[b] = kMarkerAreaKind;
  // Regions are painted in the updater's order, so where two overlap the later one shows, as it
  // does in flash.
  for (size_t r = 0; r < kRegions.size(); ++r)
    for (uint32_t b : region_blocks(s, kRegions[r])) kinds[b] = static_cast<int>(r);
  // The records come after the areas that contain them, or the area's colour would hide them.
  for (const auto& record : s.checksums)
    if (record) kinds[record->block] = kChecksumKind;
  if (s.marker) kinds[s.marker->block] = kMarkerKind;
  return kinds;
}

std::string Blocks(size_t n) { return std::to_string(n) + (n == 1 ? " block" : " blocks"); }

// "145 blocks (32-176)", "block 256", "blocks 264, 280".
std::string Where(const std::vector<uint32_t>& blocks, bool as_list) {
  if (blocks.empty()) return "none";
  if (blocks.size() == 1) return "block " + std::to_string(blocks[0]);
  if (as_list) {
    std::string list = "blocks ";
    for (size_t i = 0; i < blocks.size(); ++i) list += (i ? ", " : "") + std::to_string(blocks[i]);
    return list;
  }
  // Only the ends are given, so the blocks must be in ascending order. The count can be smaller
  // than the span: blocks 10, 11 and 13 read "3 blocks (10-13)".
  return Blocks(blocks.size()) + " (" + std::to_string(blocks.front()) + "-" + std::to_string(blocks.back()) + ")";
}

// Changes the ink, so a caller must set its own again before it draws on.
void Cross(Canvas& canvas, int x, int y, int size) {
  canvas.Ink(kBadCross);
  canvas.Line(x + 2, y + 2, x + size - 2, y + size - 2, 2);
  canvas.Line(x + size - 2, y + 2, x + 2, y + size - 2, 2);
}

void Dot(Canvas& canvas, int x, int y, int size) {
  canvas.Ink(kReservedDot);
  // Centred by halves: in a 14 pixel cell the 4 pixel dot starts 5 pixels in and leaves 5 after
  // it.
  canvas.Rect(x + size / 2 - kDot / 2, y + size / 2 - kDot / 2, kDot, kDot);
}

void DrawCell(Canvas& canvas, uint32_t block, Rgb colour, uint32_t status) {
  const int x = cell_x(block), y = cell_y(block);
  // A bad block returns early, so its cell shows neither its kind nor a reserved dot. Bad is
  // compared as a whole value, while reserved is tested as a bit that may come with others.
  if (status == BLOCK_STATUS_BAD) {
    canvas.Ink(kBad);
    canvas.Rect(x, y, kCell, kCell);
    Cross(canvas, x, y, kCell);
    return;
  }
  canvas.Ink(colour);
  canvas.Rect(x, y, kCell, kCell);
  if (status & BLOCK_STATUS_RESERVED) Dot(canvas, x, y, kCell);
}

void DrawNumbers(Canvas& canvas, uint32_t blocks) {
  canvas.Ink(kLabel);
  // The column labels are offsets to add to the row's number: block 70 is in the row numbered 64,
  // midway between +4 and +8.
  for (int c = 0; c < kColumns; c += kColumnLabelEvery)
    canvas.Text(cell_x(c) + kCell / 2.0, kGridTop - kColumnLabels / 2.0, "+" + std::to_string(c), kNumberPx, 0.5);
  for (uint32_t first = 0; first < blocks; first += kColumns)
    canvas.Text(kGridLeft - 6, cell_y(first) + kCell / 2.0, std::to_string(first), kNumberPx, 1.0);
}

// `kind` picks the swatch's colour unless `bad` is set; the flags add the same cross or dot as in
// the grid.
struct Entry {
  int kind;
  std::string text;
  bool bad = false;
  bool dot = false;
};

std::vector<Entry> LegendEntries(const Survey& s, const std::vector<int>& kinds) {
  std::vector<std::vector<uint32_t>> of(kKinds);
  // Bad blocks are left out here and counted in their own entry. Regions, marker area, unused and
  // bad therefore add up to the whole chip; the marker, checksum and reserved entries count blocks
  // again.
  for (uint32_t b = 0; b < kinds.size(); ++b)
    if (!s.is_bad(b)) of[kinds[b]].push_back(b);
  std::vector<Entry> entries;
  for (size_t r = 0; r < kRegions.size(); ++r) {
    // A region with no block tested good yet shows where the updater would write it.
    const bool written = !kRegions[r].flash || std::any_of(of[r].begin(), of[r].end(), [&](uint32_t b) {
      return IsImageBlock(s.block_status[b]);
    });
    entries.push_back({static_cast<int>(r), std::string(kRegions[r].label) + ": " + Where(of[r], false) +
                                                (written ? "" : ", not written")});
  }
  std::vector<uint32_t> area = of[kMarkerAreaKind];
  // The records' blocks lie inside the marker area but were painted over it, so they are added
  // back for its total. Sorting restores the order that Where needs for its range.
  for (int k : {kMarkerKind, kChecksumKind}) area.insert(area.end(), of[k].begin(), of[k].end());
  std::sort(area.begin(), area.end());
  entries.push_back({kMarkerAreaKind, "Marker area: " + Where(area, false)});
  std::string marker = "Boot slot marker: " + Where(of[kMarkerKind], true);
  if (s.marker) marker += " (names " + std::string(SlotName(s.marker->slot)) + ")";
  entries.push_back({kMarkerKind, marker});
  entries.push_back({kChecksumKind, "Checksum records: " + Where(of[kChecksumKind], true)});
  entries.push_back({kUnusedKind, "Unused: " + Blocks(of[kUnusedKind].size())});
  entries.push_back({kUnusedKind, "Bad: " + Blocks(s.bad_blocks.size()), true});
  entries.push_back({kUnusedKind, "Reserved (tested good): " + Blocks(s.reserved_blocks.size()), false, true});
  return entries;
}

void DrawLegend(Canvas& canvas, const std::vector<Entry>& entries, int x, int y) {
  for (const Entry& e : entries) {
    canvas.Ink(e.bad ? kBad : KindColour(e.kind));
    canvas.Rect(x, y, kSwatch, kSwatch);
    if (e.bad) Cross(canvas, x, y, kSwatch);
    if (e.dot) Dot(canvas, x, y, kSwatch);
    // Set for each entry, because the swatch, cross and dot have each changed the ink.
    canvas.Ink(kText);
    canvas.Text(x + kSwatch + 8, y + kSwatch / 2.0, e.text, kLegendPx);
    y += kLegendRow;
  }
}

}  // namespace

bool write_flash_map(const Survey& s, const std::string& title, const std::filesystem::path& path,
                     plotfile::Format format, std::string* error) {
  const uint32_t blocks = s.geometry.dwNumBlocks;
  const std::vector<int> kinds = BlockKinds(s);
  return plotfile::WritePicture(path, format, map_width(), map_height(blocks), [&](Canvas& canvas) {
    canvas.Ink(kText);
    canvas.Text(kMargin, kMargin + kTitleHeight / 2.0 - 4, title, kTitlePx);
    DrawNumbers(canvas, blocks);
    // `kinds` and `block_status` are both indexed by block number and must cover all `blocks`.
    for (uint32_t b = 0; b < blocks; ++b) DrawCell(canvas, b, KindColour(kinds[b]), s.block_status[b]);
    DrawLegend(canvas, LegendEntries(s, kinds), kGridLeft + kColumns * kPitch + kLegendGap, kGridTop);
  }, error);
}

}  // namespace nandimg
