// The levels of the platform's control lines.
#include "platform/sys/control_lines.h"

#include <array>
#include <atomic>

namespace plat::control_lines {
namespace {

// Both fields are atomic, so threads need no lock, but a reader can see a new level before its
// count.
struct Line {
  std::atomic<int> level{0};
  std::atomic<uint64_t> sets{0};
};

std::array<Line, kCount>& lines() {
  static std::array<Line, kCount> l;
  return l;
}

}  // namespace

int level(unsigned line) { return line < kCount ? lines()[line].level.load() : 0; }

// Stores a nonzero level as 1, so 5 reads back as 1. The count grows even when the level stays the
// same.
bool set(unsigned line, int level) {
  if (line >= kCount) return false;
  lines()[line].level.store(level ? 1 : 0);
  lines()[line].sets.fetch_add(1);
  return true;
}

uint64_t set_count(unsigned line) { return line < kCount ? lines()[line].sets.load() : 0; }

void reset() {
  for (Line& l : lines()) {
    l.level.store(0);
    l.sets.store(0);
  }
}

}  // namespace plat::control_lines
