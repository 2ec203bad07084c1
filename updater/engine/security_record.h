// The security version of the device's last completed signed update, kept in two copies in
// the flash's marker area (blocks 284 and 286 with 128 KiB blocks), where no package entry
// and no file reaches. A new value goes to the copy that does not hold the newest one, so a
// power cut at any flash operation leaves the old value or the new one, never a lower one.
// The copies' layout and reading rule: flash_read/security_copies.h.
#pragma once

#include "platform/windows.h"
#include "security_copies.h"

class CCeUnzipDialog;

// The highest version in a valid copy; 0 when there is none (a device never updated signed).
ULONGLONG ReadSecurityRecord();
// Records `version` when it is above the recorded one. 1 when the flash holds it.
int WriteSecurityRecord(CCeUnzipDialog* screen, ULONGLONG version);
