// Platform control lines (general-purpose outputs of the board), driven through
// KernelIoControl(IOCTL_OEM_CONTROL_LINE). Every line starts low. Device models read them:
// line 134 is the NAND chip's write enable.
#pragma once

#include <cstdint>

namespace plat::control_lines {

constexpr unsigned kCount = 256;
constexpr unsigned kNandWriteEnable = 134;

// 1 high, 0 low; lines past kCount read low.
int level(unsigned line);
// Sets the line (any non-zero level is high); false for a line past kCount.
bool set(unsigned line, int level);
// How many times the line was set since the last reset, whatever the level (tests).
uint64_t set_count(unsigned line);
// Every line low, counts zero (tests).
void reset();

}  // namespace plat::control_lines
