// The security version of the device's last completed signed update, kept in two copies in
// the flash's marker area (blocks 284 and 286 with 128 KiB blocks), where no package entry
// and no file reaches. A new value goes to the copy that does not hold the newest one, so a
// power cut at any flash operation leaves the old value or the new one, never a lower one.
#pragma once

#include "platform/windows.h"

class CCeUnzipDialog;

constexpr DWORD kSecurityRecordOffsets[2] = {28, 30};  // blocks after the marker area's start
constexpr char kSecurityRecordMagic[] = "KXSECVER";

// The highest version in a valid copy; 0 when there is none (a device never updated signed).
ULONGLONG ReadSecurityRecord();
// Records `version` when it is above the recorded one. 1 when the flash holds it.
int WriteSecurityRecord(CCeUnzipDialog* screen, ULONGLONG version);
