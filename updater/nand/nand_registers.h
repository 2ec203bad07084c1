// The NAND interface: register window, commands, status bits, geometry.
#pragma once

#include "platform/windows.h"

constexpr DWORD NAND_REGISTER_BASE = 0x9C000000;
constexpr ULONG NAND_REGISTER_WINDOW = 32;

// Register offsets in the window.
constexpr DWORD NAND_DATA_PORT = 0x00;     // 8 or 32 bits
constexpr DWORD NAND_COMMAND_REG = 0x10;   // 8 bits, write
constexpr DWORD NAND_ADDRESS_REG = 0x18;   // 8 bits, write

// Commands.
constexpr BYTE NAND_CMD_READ = 0x00;
constexpr BYTE NAND_CMD_READ_CONFIRM = 0x30;
constexpr BYTE NAND_CMD_RANDOM_OUT = 0x05;
constexpr BYTE NAND_CMD_RANDOM_OUT_CONFIRM = 0xE0;
constexpr BYTE NAND_CMD_PROGRAM = 0x80;
constexpr BYTE NAND_CMD_RANDOM_IN = 0x85;
constexpr BYTE NAND_CMD_PROGRAM_CONFIRM = 0x10;
constexpr BYTE NAND_CMD_ERASE = 0x60;
constexpr BYTE NAND_CMD_ERASE_CONFIRM = 0xD0;
constexpr BYTE NAND_CMD_READ_STATUS = 0x70;
constexpr BYTE NAND_CMD_RESET = 0xFF;

// Status byte.
constexpr BYTE NAND_STATUS_READY = 0x40;
constexpr BYTE NAND_STATUS_FAIL = 0x01;

// Geometry of the chip.
constexpr DWORD NAND_BLOCKS = 1024;
constexpr DWORD NAND_SECTORS_PER_BLOCK = 64;
constexpr DWORD NAND_SECTOR_BYTES = 2048;
constexpr DWORD NAND_BLOCK_BYTES = NAND_SECTORS_PER_BLOCK * NAND_SECTOR_BYTES;
constexpr DWORD NAND_PART_BYTES = 512;
constexpr DWORD NAND_PARTS_PER_SECTOR = NAND_SECTOR_BYTES / NAND_PART_BYTES;
constexpr DWORD NAND_SECTOR_INFO_BYTES = 8;
constexpr DWORD NAND_SECTOR_ECC_BYTES = 12;
// Column bytes: the high byte of column 512k is 2k; the spare area starts at column 2048.
constexpr BYTE NAND_COLUMN_HIGH_PER_PART = 2;
constexpr BYTE NAND_SPARE_COLUMN_HIGH = 0x08;

// Address cycles per page address: two column bytes, two row bytes. With 5, each row
// address carries a third row byte.
constexpr DWORD NAND_ADDRESS_CYCLES = 4;

// How long the driver waits for the chip to become ready: ten times the longest erase.
constexpr DWORD NAND_READY_TIMEOUT_MS = 100;

// Write enable: OEM control request for platform control line 134.
constexpr DWORD NAND_WRITE_ENABLE_LINE = 134;
constexpr DWORD NAND_CONTROL_REQUEST_BYTES = 68;
