/*
 * Translates between a DCB and the termios of an open line. Setting checks rate, size, parity and
 * stop bits before the line is touched, then edits the line's current termios and writes it back
 * in one call. Reading only overlays what termios can tell, so the caller passes in the DCB that
 * was last set. Both directions share one rate table, so the codes that can be set can also be
 * turned back into a baud number.
 */
#include "line_settings.h"

#include <termios.h>

#include <iterator>

namespace plat::comm {
namespace {

struct Rate {
  DWORD baud;
  speed_t code;
};

// The exact rates accepted; there is no rounding to a neighbour, so 14400 is refused.
constexpr Rate kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

const Rate* rate_of_baud(DWORD baud) {
  for (const Rate& r : kRates)
    if (r.baud == baud) return &r;
  return nullptr;
}

DWORD baud_of_code(speed_t code) {
  for (const Rate& r : kRates)
    if (r.code == code) return r.baud;
  // 0 marks a code outside the table; read_dcb then keeps the rate it was given.
  return 0;
}

struct Size {
  BYTE bits;
  tcflag_t flag;
};
constexpr Size kSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// Parity codes as c_cflag bits, indexed by the DCB code.
constexpr tcflag_t kParityFlags[] = {
    0,                          // NOPARITY
    PARENB | PARODD,            // ODDPARITY
    PARENB,                     // EVENPARITY
    PARENB | PARODD | CMSPAR,   // MARKPARITY
    PARENB | CMSPAR,            // SPACEPARITY
};
// Every bit a parity setting may use. All are cleared before the new ones go in, or a change from
// mark to even would leave PARODD and CMSPAR on.
constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;

}  // namespace

bool is_supported_rate(DWORD baud) { return rate_of_baud(baud) != nullptr; }

DCB default_dcb() {
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = CBR_9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fTXContinueOnXoff = 1;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

DWORD apply_dcb(int fd, const DCB& dcb) {
  const Rate* rate = rate_of_baud(dcb.BaudRate);
  const Size* size = nullptr;
  for (const Size& s : kSizes)
    if (s.bits == dcb.ByteSize) size = &s;
  // The parity test also guards the index into kParityFlags: with five entries, 4 is the last code
  // allowed.
  if (!rate || !size || dcb.Parity >= std::size(kParityFlags) || dcb.StopBits > TWOSTOPBITS)
    return ERROR_INVALID_PARAMETER;

  termios t;
  if (tcgetattr(fd, &t) != 0) return ERROR_GEN_FAILURE;
  // Must come before the edits below: it sets 8 bits without parity and turns IXON off, and would
  // undo them.
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | kParityMask | CSTOPB | CRTSCTS);
  // CLOCAL ignores the carrier line and CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD | size->flag | kParityFlags[dcb.Parity];
  // termios has no 1.5 stop bits, so that setting gets two.
  if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  // One flag covers both directions, so asking for either CTS or RTS handshaking turns on both.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  if (dcb.fParity) t.c_iflag |= INPCK;
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  // Reads never block in the driver: the port waits with poll() on the platform clock.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, rate->code);
  cfsetospeed(&t, rate->code);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return ERROR_INVALID_PARAMETER;
  return 0;
}

void read_dcb(int fd, DCB& dcb) {
  // Byte size and parity are reported as set: a pty keeps neither (it forces 8 bits, no
  // parity) and the program's view of its line must not change under it.
  termios t;
  dcb.DCBlength = sizeof(DCB);
  // On failure the caller's DCB stays as it was, apart from DCBlength.
  if (tcgetattr(fd, &t) != 0) return;
  if (DWORD baud = baud_of_code(cfgetospeed(&t))) dcb.BaudRate = baud;
  dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
  dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
  dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
  dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
  dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

}  // namespace plat::comm
