// NandSetWriteEnable: the chip's write enable is platform control line 134.
#include "nand_state.h"

void NandSetWriteEnable(DWORD level) {
  DWORD in[NAND_CONTROL_REQUEST_BYTES / sizeof(DWORD)] = {};
  DWORD out[NAND_CONTROL_REQUEST_BYTES / sizeof(DWORD)] = {};
  in[0] = OEM_CONTROL_LINE_SET;
  in[1] = NAND_WRITE_ENABLE_LINE;
  in[2] = level;
  KernelIoControl(IOCTL_OEM_CONTROL_LINE, in, sizeof in, out, sizeof out, nullptr);
}
