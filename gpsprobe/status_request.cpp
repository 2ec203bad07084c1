/*
 * Builds the 12-byte request from a template in the caller's buffer, then writes it to the serial
 * link.
 */
#include "status_request.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kTemplate[] = "$KXMT,0*FF\r\n";
constexpr int kDigitPosition = 6;
constexpr int kChecksumPosition = 8;

}  // namespace

void BuildStatusRequest(int n, char* request) {
  memcpy(request, kTemplate, kStatusRequestLength + 1);
  // Only n from 0 to 9 gives a digit.
  request[kDigitPosition] = static_cast<char>('0' + n);
  BYTE checksum = 0;
  // For n = 0 this covers "KXMT,0" and gives 16 hex, so the request ends in "*16".
  for (int i = 1; i <= kDigitPosition; ++i) checksum ^= static_cast<BYTE>(request[i]);
  snprintf(request + kChecksumPosition, kStatusRequestLength + 1 - kChecksumPosition, "%02X\r\n", checksum);
}

BOOL SendStatusRequest(CCeSerial* link, int n) {
  char request[kStatusRequestLength + 1];
  BuildStatusRequest(n, request);
  return link->Write(reinterpret_cast<const BYTE*>(request), kStatusRequestLength) > 0;
}
