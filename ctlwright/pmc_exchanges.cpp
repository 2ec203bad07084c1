// The single exchanges: the switch into download mode, sync, version and reboot.
#include "pmc_protocol.h"

namespace {

constexpr int kPort = 3;
constexpr DWORD kApplicationBaud = CBR_9600;
constexpr DWORD kDownloadBaud = CBR_115200;
constexpr WORD kNotifyCode = 0;
constexpr BYTE kByteSize = 8;

constexpr BYTE kModeSwitchSentence[] = {'$', 'K', 'X', 'M', 'T', ',', '9', '*', '0', '7', '\r', '\n'};
// The sync and version requests as the frame rule gives them.
constexpr BYTE kSyncFrame[] = {FRAME_START, CMD_SYNC, 0xED, FRAME_END};
constexpr BYTE kVersionFrame[] = {FRAME_START, CMD_GET_VERSION, 0xE9, FRAME_END};

BOOL OpenAt(CCeSerial* link, DWORD baud) {
  return link->Open(kPort, baud, kNotifyCode, kByteSize, ONESTOPBIT, NOPARITY);
}

}  // namespace

// The link is opened twice because the baud rate is an argument of Open: once to send the sentence
// at 9600, then again at 115200 for the framed exchanges. The first opening must be closed before
// the second.
PmcSwitchResult PmcProtocol::SwitchToDownloadMode(CCeSerial* link, PmcObserver* observer) {
  if (!link || !OpenAt(link, kApplicationBaud)) return PMC_SWITCH_OPEN_FAILED_9600;
  if (observer) observer->OnPortOpen();
  link->Write(kModeSwitchSentence, sizeof kModeSwitchSentence);
  link->Close();
  if (!OpenAt(link, kDownloadBaud)) return PMC_SWITCH_OPEN_FAILED_115200;
  return PMC_SWITCH_READY;
}

BOOL PmcProtocol::Sync(CCeSerial* link) {
  if (!link) return 0;
  // Drops bytes received earlier, so that WaitAck judges the reply to this frame and not a
  // leftover one.
  link->ClearReceived();
  link->Write(kSyncFrame, sizeof kSyncFrame);
  return WaitAck(link);
}

DWORD PmcProtocol::ReadVersion(CCeSerial* link, BYTE* version) {
  if (!link || !version) return 0;
  link->ClearReceived();
  link->Write(kVersionFrame, sizeof kVersionFrame);
  // `version` must have room for PMC_VERSION_LENGTH bytes. A short reply is returned as its count,
  // and no terminator is added.
  LONG n = link->Read(version, PMC_VERSION_LENGTH);
  return n > 0 ? static_cast<DWORD>(n) : 0;
}

// No acknowledgement is awaited, and SendFrame ignores a null link.
void PmcProtocol::Reboot(CCeSerial* link) { SendFrame(link, CMD_REBOOT, nullptr, 0); }
