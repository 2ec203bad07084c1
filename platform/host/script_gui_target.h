// Scripted input delivered to the window system and the display.
#pragma once

#include <memory>

#include "platform/sys/script.h"

namespace plat::host {

std::shared_ptr<script::Target> make_gui_script_target();

}  // namespace plat::host
