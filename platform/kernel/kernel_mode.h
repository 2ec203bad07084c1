// Per-thread kernel mode, as SetKMode sets it. A plain thread-local flag, so that the check
// on every register access costs one load.
#pragma once

namespace plat::kernel {

extern constinit thread_local bool t_kernel_mode;

inline bool in_kernel_mode() { return t_kernel_mode; }

}  // namespace plat::kernel
