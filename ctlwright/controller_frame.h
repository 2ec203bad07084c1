// The framed phase of the controller download: the frame bytes, the commands and their
// replies, and the buffer a frame is assembled in before any byte is sent.
//
// A frame is FRAME_START, the command byte, the data bytes escaped, the checksum escaped,
// FRAME_END. A byte 0x80..0x8F goes out as FRAME_ESCAPE and the byte minus 0x80; the
// checksum makes start, command, data, checksum and end add up to 0 modulo 256.
#pragma once

#include "platform/windows.h"

constexpr BYTE FRAME_START = 0x81;
constexpr BYTE FRAME_END = 0x82;
constexpr BYTE FRAME_ESCAPE = 0x80;

constexpr BYTE CMD_SYNC = 0x10;         // reply: PMC_ACK
constexpr BYTE CMD_DATA = 0x12;         // 1024 image bytes; reply: PMC_ACK
constexpr BYTE CMD_DATA_LAST = 0x13;    // the last 1024-byte block; reply: PMC_ACK
constexpr BYTE CMD_GET_VERSION = 0x14;  // reply: 8 bytes of version text
constexpr BYTE CMD_REBOOT = 0x20;       // no reply

constexpr BYTE PMC_ACK = 'A';

constexpr DWORD PMC_BLOCK_SIZE = 1024;
constexpr DWORD PMC_VERSION_LENGTH = 8;
// Start and command, every data byte escaped, the checksum escaped, end.
constexpr DWORD FRAME_MAX_LENGTH = 2 + 2 * PMC_BLOCK_SIZE + 2 + 1;

struct ControllerFrame {
  BYTE bytes[FRAME_MAX_LENGTH];
  DWORD length;
};
