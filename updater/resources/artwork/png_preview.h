// PNG copies of the artwork for looking at it (not part of the program).
#pragma once

#include <string>

#include "canvas.h"

namespace artwork {

bool WritePng(const Canvas& canvas, const std::string& path, std::string* error);

}  // namespace artwork
