// A Windows icon file holding one square 32-bit image (with its all-clear AND mask).
#pragma once

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace artwork {

// alpha: per-pixel opacity 0..255, top row first.
std::vector<std::uint8_t> EncodeIcon(const Canvas& canvas, const std::vector<std::uint8_t>& alpha);

}  // namespace artwork
