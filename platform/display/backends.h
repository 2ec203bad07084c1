// The backends of this build.
#pragma once

#include <memory>

#include "platform/sys/display.h"

namespace plat::display {

std::unique_ptr<DisplayBackend> make_headless_backend();

}  // namespace plat::display
