// The device's screen: one 800x480 surface that every window draws on, with the areas drawn
// since a display backend last presented them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace plat {

class Screen {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 480;

  // Runs `reader` with the pixels locked: kWidth * kHeight values 0x00RRGGBB, top row first.
  void read(const std::function<void(const uint32_t* pixels)>& reader) const;
  std::vector<uint32_t> copy() const;
  // 0x00RRGGBB; 0 outside the screen.
  uint32_t pixel(int x, int y) const;
  // Fills the whole screen (0x00RRGGBB); all of it counts as changed.
  void clear(uint32_t rgb);

  // Areas drawn since the last call, merged.
  std::vector<RECT> take_changed();
  // Waits (real time) until something is drawn; false on time-out.
  bool wait_changed(std::chrono::milliseconds timeout);
};

Screen& screen();

}  // namespace plat
