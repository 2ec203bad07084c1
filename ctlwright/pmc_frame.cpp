// Frames: assembly with escaping and checksum, sending, and the acknowledgement.
#include "pmc_protocol.h"

namespace {

constexpr BYTE kEscapedHigh = 0x80;  // bytes 0x80..0x8F are escaped
constexpr BYTE kHighNibble = 0xF0;

// Appends `value`, escaped when its high four bits are 8; returns whether it was escaped.
BOOL AppendEscaped(ControllerFrame* frame, BYTE value) {
  // For example, 0x8A becomes FRAME_ESCAPE followed by 0x0A, while 0x7F and 0x90 go out unchanged.
  if ((value & kHighNibble) == kEscapedHigh) {
    frame->bytes[frame->length++] = FRAME_ESCAPE;
    frame->bytes[frame->length++] = static_cast<BYTE>(value - kEscapedHigh);
    return 1;
  }
  frame->bytes[frame->length++] = value;
  return 0;
}

}  // namespace

// With every data byte and the checksum escaped, a 1024-byte block takes 2 + 2048 + 2 + 1 = 2053
// bytes, which `frame->bytes` must be able to hold.
DWORD PmcProtocol::BuildFrame(BYTE command, const BYTE* data, DWORD length, ControllerFrame* frame) {
  if (!frame) return 0;
  frame->length = 0;
  if (length > PMC_BLOCK_SIZE || (length && !data)) return 0;

  frame->bytes[frame->length++] = FRAME_START;
  frame->bytes[frame->length++] = command;
  // The sum runs over the unescaped values, so escaping does not change the checksum.
  BYTE sum = static_cast<BYTE>(FRAME_START + command);
  for (DWORD i = 0; i < length; ++i) {
    sum = static_cast<BYTE>(sum + data[i]);
    AppendEscaped(frame, data[i]);
  }
  sum = static_cast<BYTE>(sum + FRAME_END);
  int shown = static_cast<signed char>(sum);
  NKDbgPrintfW(u"Checksum computed\r\n");
  NKDbgPrintfW(u"chksum : %#x(%d)\r\n", shown, shown);
  // The checksum brings the total to 0 modulo 256: a sum of 0x13 gives 0xED. It can need escaping
  // too: 0x75 gives 0x8B, sent as FRAME_ESCAPE and 0x0B.
  if (AppendEscaped(frame, static_cast<BYTE>(0x100 - sum))) NKDbgPrintfW(u"HCC\r\n");
  frame->bytes[frame->length++] = FRAME_END;
  return frame->length;
}

void PmcProtocol::SendFrame(CCeSerial* link, BYTE command, const BYTE* data, DWORD length) {
  if (!link) return;
  ControllerFrame frame;
  DWORD n = BuildFrame(command, data, length, &frame);
  // A frame that could not be built has length 0, so nothing is written.
  for (DWORD i = 0; i < n; ++i) link->Write(&frame.bytes[i], 1);
}

BOOL PmcProtocol::WaitAck(CCeSerial* link) {
  if (!link) return 0;
  BYTE reply = 0;
  return link->Read(&reply, 1) == 1 && reply == PMC_ACK;
}
