// The controller (PMC) download protocol on a serial link in the downloader's profile:
// the 9600-baud mode-switch sentence, then at 115200 baud the framed exchanges (sync,
// version, the image in acknowledged 1024-byte blocks, reboot). Each exchange is complete
// in itself; the only state is the link's open state and the caller's image.
#pragma once

#include "ce_serial.h"
#include "controller_frame.h"

// What the protocol tells its caller while it runs. Both hooks do nothing by default.
class PmcObserver {
 public:
  virtual ~PmcObserver() {}
  // SwitchToDownloadMode: the 9600-baud open succeeded; the sentence goes out next.
  virtual void OnPortOpen() {}
  // SendImage: a non-last block went out; `sent` image bytes were sent before it.
  virtual void OnProgress(DWORD sent) {}
};

enum PmcSwitchResult {
  PMC_SWITCH_OPEN_FAILED_9600,    // the link stays as it was
  PMC_SWITCH_OPEN_FAILED_115200,  // the link is closed
  PMC_SWITCH_READY,               // the link is open at 115200 baud
};

// Offsets of the two fields SendImage fills in the image header.
constexpr DWORD PMC_HEADER_SIZE_OFFSET = 8;
constexpr DWORD PMC_HEADER_CRC_OFFSET = 12;
// The CRC-32 covers the image from here to its end.
constexpr DWORD PMC_HEADER_LENGTH = 32;

class PmcProtocol {
 public:
  static PmcSwitchResult SwitchToDownloadMode(CCeSerial* link, PmcObserver* observer);
  // One sync attempt: the sync frame, then one reply byte within the read time-out.
  static BOOL Sync(CCeSerial* link);
  // Asks for the version; returns the number of bytes that arrived (0..8) in `version`.
  static DWORD ReadVersion(CCeSerial* link, BYTE* version);

  // Assembles a frame of `length` data bytes (at most PMC_BLOCK_SIZE); returns its length,
  // also kept in frame->length, or 0 when the data does not fit.
  static DWORD BuildFrame(BYTE command, const BYTE* data, DWORD length, ControllerFrame* frame);
  // Builds the frame and writes it one byte per write; write results are not examined.
  static void SendFrame(CCeSerial* link, BYTE command, const BYTE* data, DWORD length);
  // One reply byte that arrived within the read time-out and is PMC_ACK.
  static BOOL WaitAck(CCeSerial* link);

  // Fills the size (offset 8) and the CRC-32 of the bytes from offset 32 on (offset 12),
  // little-endian. 0 for an image shorter than its header.
  static BOOL PatchImageHeader(BYTE* image, DWORD size);
  // Sends the image in 1024-byte blocks, the last one as CMD_DATA_LAST padded with 0xFF, each
  // acknowledged and followed by a 100 ms pause. The header is patched in `image` before the
  // first CMD_DATA block. Returns 0 at the first block that is not acknowledged.
  static BOOL SendImage(CCeSerial* link, BYTE* image, DWORD size, PmcObserver* observer);

  static void Reboot(CCeSerial* link);
};
