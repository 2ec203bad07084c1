// SetKMode: kernel mode is a property of the calling thread.
#include "kernel_mode.h"

#include "platform/kernel.h"

namespace plat::kernel {

constinit thread_local bool t_kernel_mode = false;

}  // namespace plat::kernel

BOOL SetKMode(BOOL mode) {
  bool previous = plat::kernel::t_kernel_mode;
  plat::kernel::t_kernel_mode = mode != FALSE;
  return previous ? TRUE : FALSE;
}
