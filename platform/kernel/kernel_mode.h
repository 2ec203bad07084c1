// Per-thread kernel mode, as SetKMode sets it.
#pragma once

namespace plat::kernel {

bool in_kernel_mode();

}  // namespace plat::kernel
