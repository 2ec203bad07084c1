// The image: its header fields and the block transfer.
#include <zlib.h>

#include <cstring>

#include "pmc_protocol.h"

namespace {

constexpr BYTE kPadding = 0xFF;
constexpr DWORD kBlockPauseMs = 100;

void PutLittleEndian32(BYTE* at, DWORD value) {
  // The lowest byte goes first: 0x00012345 is stored as 45 23 01 00.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

BOOL PmcProtocol::PatchImageHeader(BYTE* image, DWORD size) {
  if (!image || size < PMC_HEADER_LENGTH) return 0;
  DWORD crc = static_cast<DWORD>(crc32(0L, Z_NULL, 0));
  // Both patched fields lie below offset 32, outside the checksummed range, so writing them
  // afterwards does not invalidate the CRC.
  crc = static_cast<DWORD>(crc32(crc, image + PMC_HEADER_LENGTH, size - PMC_HEADER_LENGTH));
  PutLittleEndian32(image + PMC_HEADER_SIZE_OFFSET, size);
  PutLittleEndian32(image + PMC_HEADER_CRC_OFFSET, crc);
  return 1;
}

BOOL PmcProtocol::SendImage(CCeSerial* link, BYTE* image, DWORD size, PmcObserver* observer) {
  if (!link || !image || size == 0) return 0;
  // Rounds up: 2500 bytes make 3 blocks.
  DWORD blocks = size / PMC_BLOCK_SIZE + (size % PMC_BLOCK_SIZE ? 1 : 0);
  DWORD pos = 0;
  BOOL patched = 0;
  for (DWORD block = 0; block < blocks; ++block) {
    // Only an answer to this block acknowledges it, never a byte that waited in the queue.
    link->ClearReceived();
    // The `<=` makes a full final block the last one as well: 2048 bytes go out as one CMD_DATA
    // and one CMD_DATA_LAST.
    if (size - pos <= PMC_BLOCK_SIZE) {
      // The padding is added in a copy, because the image buffer may end before the block does.
      BYTE last[PMC_BLOCK_SIZE];
      std::memset(last, kPadding, sizeof last);
      std::memcpy(last, image + pos, size - pos);
      SendFrame(link, CMD_DATA_LAST, last, PMC_BLOCK_SIZE);
    } else {
      // Must come before the first SendFrame, since the header travels in that first block.
      if (!patched) patched = PatchImageHeader(image, size);
      SendFrame(link, CMD_DATA, image + pos, PMC_BLOCK_SIZE);
      if (observer) observer->OnProgress(pos);
      pos += PMC_BLOCK_SIZE;
    }
    if (!WaitAck(link)) return 0;
    Sleep(kBlockPauseMs);
  }
  return 1;
}
