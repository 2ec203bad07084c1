// The surface behind plat::Screen, for the GDI code that draws on it.
#pragma once

#include <memory>

#include "surface.h"

namespace plat::gui {

std::shared_ptr<Surface> screen_surface();

}  // namespace plat::gui
