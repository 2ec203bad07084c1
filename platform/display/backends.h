// The backends of this build.
#pragma once

#include <memory>

#include "platform/sys/display.h"

namespace plat::display {

std::unique_ptr<DisplayBackend> make_headless_backend();
#ifdef DEVSW_HAVE_SDL
std::unique_ptr<DisplayBackend> make_sdl_backend();
#endif

}  // namespace plat::display
