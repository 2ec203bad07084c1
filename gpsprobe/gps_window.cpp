/*
 * Runs the GPS test window: it builds the controls and the back buffer, opens and closes the
 * serial link, and turns received bytes into text and drawings. WM_SERIAL_RX moves bytes from the
 * link's ring buffer to the optional log file and the splitter, and each finished sentence is
 * shown, decoded into `readings` and followed by the redraw its kind calls for. A timer sends
 * status requests while the link is open. Create must succeed before the handlers can run, and
 * Shutdown releases the resources once, whichever way the program ends.
 */
#include "gps_window.h"

#include <cstring>

#include "platform/controls.h"
#include "sentence_decoder.h"
#include "sentence_line.h"
#include "status_request.h"

CCeGpsWindow* gpsWindow = nullptr;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr DWORD kMainStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kButtonStyle = WS_VISIBLE | WS_BORDER | BS_PUSHBUTTON;
constexpr DWORD kNmeaStyle =
    WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE;
constexpr DWORD kStatusStyle = WS_CHILD | WS_VISIBLE | WS_CAPTION | ES_READONLY;
constexpr const WCHAR* kCaption = u"GPS Test Program v1.0  built for the bench, with care";
constexpr UINT kStatusRequestMs = 1000;
constexpr int kComPort = 3;
constexpr DWORD kBaudRate = 9600;
constexpr int kReceiveBufferBytes = 4096;
constexpr RECT kSatelliteArea{0, 0, 800, 400};

// The program-wide receive buffer of the WM_SERIAL_RX handler.
BYTE receiveBuffer[kReceiveBufferBytes];

// One row of the control table. `field` names the window member that receives the handle, so
// Create can build all controls in one loop.
struct Child {
  HWND CCeGpsWindow::*field;
  const WCHAR* className;
  const WCHAR* text;
  DWORD style;
  int x, y, width, height;
  int id;
  bool edit;
};
constexpr Child kChildren[] = {
    {&CCeGpsWindow::connectButton, u"button", u"Connect", kButtonStyle, 0, 400, 100, 70, IDC_CONNECT, false},
    {&CCeGpsWindow::logButton, u"button", u"Start Log", kButtonStyle, 100, 400, 100, 70, IDC_LOGGING, false},
    {&CCeGpsWindow::exitButton, u"button", u"Exit", kButtonStyle, 700, 400, 100, 70, IDC_EXIT, false},
    {&CCeGpsWindow::nmeaView, u"edit", u"NMEA Window", kNmeaStyle, 0, 150, 520, 250, IDC_NMEA_VIEW, true},
    {&CCeGpsWindow::statusView, u"edit", u"Gyro Status", kStatusStyle, 0, 0, 520, 150, IDC_STATUS_VIEW, true},
};

// Null until Create has stored the object pointer in the window. WindowProc leaves messages that
// arrive before then to the default handling.
CCeGpsWindow* WindowOf(HWND hWnd) { return reinterpret_cast<CCeGpsWindow*>(GetWindowLongW(hWnd, GWL_USERDATA)); }

}  // namespace

CCeGpsWindow::CCeGpsWindow()
    : window(nullptr),
      connectButton(nullptr),
      logButton(nullptr),
      exitButton(nullptr),
      nmeaView(nullptr),
      statusView(nullptr),
      link(nullptr),
      logging(0),
      backDc(nullptr),
      backBitmap(nullptr),
      barBitmap(nullptr),
      savedBitmap(nullptr),
      font(nullptr),
      savedFont(nullptr),
      fontSpec{},
      readings{} {}

CCeGpsWindow::~CCeGpsWindow() {}

int CCeGpsWindow::Create(HINSTANCE instance) {
  window = CreateWindowExW(WS_EX_TOPMOST, kGpsAppName, kGpsAppName, kMainStyle, 0, 0, kScreenWidth, kScreenHeight,
                           nullptr, nullptr, instance, nullptr);
  if (!window) return 0;
  SetWindowTextW(window, kCaption);
  for (const Child& c : kChildren) {
    HWND child = CreateWindowExW(0, c.className, c.text, c.style, c.x, c.y, c.width, c.height, window,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.id)), instance, nullptr);
    this->*c.field = child;
    // An edit control shows its window text as content, so the name it was created with has to be
    // removed.
    if (c.edit) SetWindowTextW(child, u"");
  }
  link = new CCeSerial(window);
  // From here on WindowProc dispatches to this object, so the children and the link are set up
  // first.
  SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  std::memset(&fontSpec, 0, sizeof fontSpec);
  fontSpec.lfHeight = 24;
  fontSpec.lfWeight = 700;
  fontSpec.lfCharSet = DEFAULT_CHARSET;
  fontSpec.lfQuality = ANTIALIASED_QUALITY;
  wcscpy(fontSpec.lfFaceName, u"아리따SB");
  barBitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_SIGNAL_BAR));
  HDC dc = GetDC(window);
  backDc = CreateCompatibleDC(dc);
  // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would yield a
  // monochrome back buffer.
  backBitmap = CreateCompatibleBitmap(dc, kScreenWidth, kScreenHeight);
  originalBitmap = SelectObject(backDc, backBitmap);
  ReleaseDC(window, dc);
  return 1;
}

void CCeGpsWindow::OnConnect() {
  if (!link) return;
  // The same button connects and disconnects, and the link's open state decides which.
  if (link->IsOpen()) {
    ClearSatellitesAndMotion(&readings);
    SetWindowTextW(connectButton, u"Connect");
    // The timer is stopped before the link closes, so status requests are scheduled only for an
    // open link.
    KillTimer(window, IDT_STATUS_REQUEST);
    link->Close();
    return;
  }
  if (!link->Open(kComPort, kBaudRate, 0, 8, 0, 0)) {
    MessageBoxW(window, u"ComPort 를 열 수 없습니다.", nullptr, MB_OK);
    return;
  }
  SetTimer(window, IDT_STATUS_REQUEST, kStatusRequestMs, nullptr);
  SetWindowTextW(connectButton, u"Disconnect");
}

void CCeGpsWindow::OnLogging() {
  // Flipped first, and set back to 0 below if the file cannot be created, so that `logging`
  // implies an open log file.
  logging = !logging;
  if (!logging) {
    SetWindowTextW(logButton, u"Start Log");
    logFile.Close();
    return;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR path[MAX_PATH];
  // The local time names the file: 5 March 2024, 14:07:09 gives \SD Card\20240305-140709.log.
  wsprintfW(path, u"%s%04d%02d%02d-%02d%02d%02d.log", u"\\SD Card\\", now.wYear, now.wMonth, now.wDay, now.wHour,
            now.wMinute, now.wSecond);
  NKDbgPrintfW(u"Log filename : %s\r\n", path);
  if (!logFile.Open(path, u"wb")) {
    MessageBoxW(window, u"파일생성에 실패하였습니다.", nullptr, MB_OK);
    logging = 0;
    return;
  }
  SetWindowTextW(logButton, u"Stop Log");
}

void CCeGpsWindow::OnTimer(UINT_PTR id) {
  if (id == IDT_STATUS_REQUEST && link) SendStatusRequest(link, 0);
}

void CCeGpsWindow::OnSerialReceive() {
  if (!link || !link->IsOpen()) return;
  CCeRingBuffer* ring = link->GetRingBuffer();
  LONG n = ring->GetCount();
  // Keeps the copy within the 4096 bytes of `receiveBuffer`.
  if (n > kReceiveBufferBytes) n = kReceiveBufferBytes;
  LONG got = ring->Get(receiveBuffer, n);
  // The log holds the stream as received, so that it can be played back later.
  if (logging && got > 0) logFile.Write(receiveBuffer, 1, static_cast<DWORD>(got));
  // A sentence may be spread over several messages. The splitter is a member and keeps the
  // unfinished part between calls.
  for (LONG i = 0; i < got; ++i)
    if (splitter.Feed(receiveBuffer[i])) ProcessSentence(splitter.Sentence(), splitter.Length());
}

void CCeGpsWindow::ProcessSentence(const char* text, LONG length) {
  WCHAR line[kSentenceLineChars];
  FormatSentenceLine(text, length, line);
  SendMessageW(nmeaView, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line));
  // EM_LINEINDEX with -1 returns the character index at which the caret's line starts, which
  // serves as a measure of the text collected. Beyond the limit the view is emptied and starts
  // again.
  if (SendMessageW(nmeaView, EM_LINEINDEX, static_cast<WPARAM>(-1), 0) > kSentenceViewLimit)
    SetWindowTextW(nmeaView, u"");
  switch (DecodeSentence(text, length, &readings)) {
    case kSentenceSensor:
      DrawStatusView();
      break;
    // Satellite sentences request no redraw of their own; their new values appear with the repaint
    // that the next minimum sentence triggers.
    case kSentenceMinimum:
      InvalidateRect(window, &kSatelliteArea, FALSE);
      break;
    default:
      break;
  }
}

void CCeGpsWindow::Shutdown() {
  // Reached from the Exit button and again from WM_DESTROY. The flag keeps the second call from
  // releasing anything twice.
  if (shutDown) return;
  shutDown = true;
  NKDbgPrintfW(u"[DMB] OnDestroy...................................\r\n");
  KillTimer(window, IDT_STATUS_REQUEST);
  if (link) {
    if (link->IsOpen()) link->Close();
    delete link;
    // OnTimer, OnConnect and OnSerialReceive test for null, so messages that still arrive after
    // this do nothing.
    link = nullptr;
  }
  if (logging) logFile.Close();
  DeleteObject(barBitmap);
  barBitmap = nullptr;
  // GDI does not delete a bitmap that is selected into a DC, so the original one goes back in
  // before `backBitmap` is deleted.
  if (backDc) SelectObject(backDc, originalBitmap);
  DeleteObject(backBitmap);
  DeleteDC(backDc);
  backBitmap = nullptr;
  // OnPaint checks this and skips drawing once the back buffer is gone.
  backDc = nullptr;
  // Ends the message loop in GpsWinMain, which then destroys the window if it still exists.
  PostQuitMessage(0);
}

LRESULT CALLBACK CCeGpsWindow::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CCeGpsWindow* self = WindowOf(hWnd);
  if (!self) return DefWindowProcW(hWnd, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      self->Shutdown();
      return 0;
    case WM_PAINT:
      self->OnPaint();
      return 0;
    // The background is not erased, because OnPaint copies the finished picture over it; erasing
    // first would flicker.
    case WM_ERASEBKGND:
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_CONNECT: self->OnConnect(); break;
        case IDC_LOGGING: self->OnLogging(); break;
        case IDC_EXIT: self->Shutdown(); break;
        default: break;
      }
      return 0;
    case WM_TIMER:
      self->OnTimer(wParam);
      return 0;
    case WM_LBUTTONDOWN:
      NKDbgPrintfW(u"OnLButtonDown -------- (%d, %d)\r\n", LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_LBUTTONUP:
      NKDbgPrintfW(u"OnLButtonUp -------- (%d, %d)\r\n", LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_SERIAL_RX:
      self->OnSerialReceive();
      return DefWindowProcW(hWnd, message, wParam, lParam);
    default:
      return DefWindowProcW(hWnd, message, wParam, lParam);
  }
}
