// How a program uses its serial link: driver queues, time-outs, and whether received bytes
// reach the owner window through the reader thread or are read on request.
#pragma once

#include "platform/windows.h"

struct CCeSerialProfile {
  DWORD inQueue;
  DWORD outQueue;
  COMMTIMEOUTS timeouts;
  BOOL startsReader;  // Open starts CCeSerial::ReaderThread, which fills the ring
  BOOL readsQueued;   // Read takes what is queued (else: exactly count bytes, or fewer on time-out)
};

// GPS test program: reader thread, ring and WM_SERIAL_RX.
extern const CCeSerialProfile kGpsprobeSerialProfile;
// Controller downloader: request and reply on the caller's thread, 1 s time-outs.
extern const CCeSerialProfile kCtlwrightSerialProfile;

// The program's profile (one per program; the GPS test program's until another is chosen).
const CCeSerialProfile& GetSerialProfile();
void SetSerialProfile(const CCeSerialProfile& profile);
