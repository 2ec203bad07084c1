// The status request the program sends the sensor board once a second: "$KXMT,n*hh" CR LF,
// hh the exclusive or of the characters between "$" and "*".
#pragma once

#include "ce_serial.h"
#include "platform/windows.h"

constexpr int kStatusRequestLength = 12;

// Fills `request` (kStatusRequestLength bytes and a terminator) for digit n.
void BuildStatusRequest(int n, char* request);
// Writes the request on the link; 1 when at least one byte went out.
BOOL SendStatusRequest(CCeSerial* link, int n);
