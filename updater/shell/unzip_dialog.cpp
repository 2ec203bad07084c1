// The update screen: dialog procedure, drawing, message boxes, progress, countdown and the
// service gesture.
#include "unzip_dialog.h"

#include <cstring>

#include "platform/kernel.h"
#include "shown_text.h"
#include "update_engine.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr RECT kScreenRect{0, 0, kScreenWidth, kScreenHeight};
constexpr RECT kMessageBoxRect{125, 89, 675, 427};
constexpr RECT kTitleRect{129, 94, 670, 158};
constexpr RECT kBodyRect{250, 180, 650, 340};
constexpr COLORREF kTextColour = 0x00FFFFFF;
constexpr LONG kFontHeight = 24;
constexpr LONG kFontWeight = 700;
// The countdown starts at 4, so the first tick brings it to 3 and shows the closing picture.
constexpr int kCountdownShowsClosing = 3;
constexpr DWORD kRebootPauseMs = 1000;
constexpr DWORD kDestroyPauseMs = 100;
constexpr DWORD kStartupInfoSize = 68;
constexpr size_t kBodyLogChars = 256;

// Program-wide: the ticks left before the reboot.
int rebootCountdown = 4;

// Service gesture zones.
bool InTopLeft(int x, int y) { return x < 100 && y < 100; }
bool InTopRight(int x, int y) { return x > 700 && y < 100; }
// Overlaps the lower parts of the message box where the buttons lie: x 301 to 339 of OK and x 461
// to 499 of No, so a release there is also tested as the last step of the gesture.
bool InBottomCentre(int x, int y) { return x > 300 && x < 500 && y > 350; }

// The in-memory template: a popup without controls, 800x480 units, titled "Zipping".
struct DialogTemplate {
  // 34 words are used: 11 for the fixed part with menu and class, 8 for the title, 1 for the point
  // size and 14 for the font name, terminators included.
  WORD words[64];
  DialogTemplate() {
    std::memset(words, 0, sizeof words);
    // DS_SETFONT makes the point size and font name after the title part of the template; dropping
    // the flag means dropping them too.
    DWORD style = WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT;
    size_t i = 0;
    words[i++] = LOWORD(style);
    words[i++] = HIWORD(style);
    i += 2;           // extended style
    words[i++] = 0;   // no controls
    words[i++] = 0;   // x
    words[i++] = 0;   // y
    words[i++] = kScreenWidth;
    words[i++] = kScreenHeight;
    words[i++] = 0;   // no menu
    words[i++] = 0;   // default dialog class
    for (const WCHAR* t = u"Zipping"; *t; ++t) words[i++] = *t;
    words[i++] = 0;
    words[i++] = 8;   // point size
    for (const WCHAR* t = u"MS Sans Serif"; *t; ++t) words[i++] = *t;
    words[i++] = 0;
  }
};

// One debug line naming the box once it is on the screen: its title, its body with line
// breaks as " | " (the texts come from the device's text resources, which a package installs:
// any other control character is shown escaped).
void LogMessageBox(const WCHAR* title, const WCHAR* body, int enableButtons) {
  WCHAR line[kBodyLogChars] = {};
  size_t n = 0;
  // Leaves room for a three-character separator and the terminator. The last pass can start at n =
  // 251 and end at 254, so the zero-filled tail still ends the text; a longer body is cut and a
  // null one gives an empty line.
  for (const WCHAR* p = body; p && *p && n + 4 < kBodyLogChars; ++p) {
    if (*p == u'\n') {
      for (const WCHAR* sep = u" | "; *sep; ++sep) line[n++] = *sep;
    } else {
      line[n++] = *p;
    }
  }
  NKDbgPrintfW(u"[screen] message box %s: %s (buttons %s)\r\n", ShownText(title).text, ShownText(line).text,
               enableButtons ? u"on" : u"off");
}

// Null before WM_INITDIALOG has stored the pointer and again after the main frame has cleared it
// on shutdown.
CCeUnzipDialog* ScreenOf(HWND window) {
  return reinterpret_cast<CCeUnzipDialog*>(GetWindowLongW(window, GWL_USERDATA));
}

int PenX(LPARAM l) { return LOWORD(l); }
int PenY(LPARAM l) { return HIWORD(l); }

}  // namespace

// The object starts with one reference, the owner's, which CCeMainFrame::OnDestroy gives up
// through Release.
CCeUnzipDialog::CCeUnzipDialog()
    : window(nullptr),
      backgroundImage(nullptr),
      closingImage(nullptr),
      progressBar(nullptr),
      messageBoxImage(nullptr),
      pressedButton(nullptr),
      ownerWindow(nullptr),
      backDc(nullptr),
      backBitmap(nullptr),
      fontSpec{},
      buttonsEnabled(0),
      gestureCount(0),
      instance(nullptr),
      sectorSize(0),
      blockSize(0),
      blockCount(0),
      sectorsPerBlock(0),
      currentSector(0),
      sectorLimit(0),
      sectorsWritten(0),
      updateFlags(0),
      updateResult(0),
      progressStart(0),
      progressEnd(0),
      references(1) {
  std::memset(&packageHeader, 0, sizeof packageHeader);
  LoadTexts();
}

CCeUnzipDialog::~CCeUnzipDialog() {
  delete progressBar;
  delete backgroundImage;
  delete closingImage;
  delete messageBoxImage;
  if (backBitmap) DeleteObject(backBitmap);
  if (backDc) DeleteDC(backDc);
  Sleep(kDestroyPauseMs);
  texts.Free();
  NKDbgPrintfW(u"CCeUnzipDialog::~CCeUnzipDialog ()\r\n");
}

void CCeUnzipDialog::LoadTexts() { ::LoadTexts(texts); }

void CCeUnzipDialog::Release() {
  // fetch_sub returns the count before the subtraction, so exactly one caller sees 1 and deletes
  // the object, on whichever thread that caller runs.
  if (references.fetch_sub(1) == 1) delete this;
}

// The object travels as the creation parameter to WM_INITDIALOG, where OnInitDialog sets the
// window member while this call is still running.
int CCeUnzipDialog::Create(HWND owner, HINSTANCE programInstance) {
  ownerWindow = owner;
  instance = programInstance;
  static const DialogTemplate dialogTemplate;
  HWND created = CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.words), owner,
                                            DialogProc, reinterpret_cast<LPARAM>(this));
  return created ? 1 : 0;
}

INT_PTR CALLBACK CCeUnzipDialog::DialogProc(HWND dialogWindow, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongW(dialogWindow, GWL_USERDATA, lParam);
    reinterpret_cast<CCeUnzipDialog*>(lParam)->OnInitDialog(dialogWindow);
    // Zero tells the dialog manager not to set the default keyboard focus.
    return 0;
  }
  CCeUnzipDialog* screen = ScreenOf(dialogWindow);
  if (!screen) return 0;
  switch (message) {
    case WM_DESTROY:
      screen->OnDestroy(dialogWindow);
      return DefWindowProcW(dialogWindow, message, wParam, lParam);
    case WM_PAINT:
      screen->OnPaint(dialogWindow);
      return DefWindowProcW(dialogWindow, message, wParam, lParam);
    case WM_ERASEBKGND:
      // Claims the background as erased, so nothing is wiped before OnPaint copies the back buffer
      // over it.
      return 1;
    case WM_TIMER:
      screen->OnTimer(wParam);
      return 0;
    case WM_MOUSEMOVE:
      screen->OnMouseMove(PenX(lParam), PenY(lParam));
      return DefWindowProcW(dialogWindow, message, wParam, lParam);
    case WM_LBUTTONDOWN:
      screen->OnLButtonDown(PenX(lParam), PenY(lParam));
      return DefWindowProcW(dialogWindow, message, wParam, lParam);
    case WM_LBUTTONUP:
      screen->OnLButtonUp(PenX(lParam), PenY(lParam));
      return DefWindowProcW(dialogWindow, message, wParam, lParam);
    case WM_CHECK_AGAIN:
      screen->CheckPackage();
      return 0;
    case WM_UPDATE_PROGRESS:
      screen->DrawProgress(static_cast<int>(wParam));
      return 0;
    case WM_BUTTON_RELEASED:
      screen->ClearMessageBox(reinterpret_cast<CCeButton*>(wParam), 1);
      return 0;
    default:
      return 0;
  }
}

int CCeUnzipDialog::OnInitDialog(HWND dialogWindow) {
  NKDbgPrintfW(u"CCeUnzipDialog::OnInitDialog : %#x,%#x\r\n", static_cast<DWORD>(reinterpret_cast<uintptr_t>(ownerWindow)),
               static_cast<DWORD>(reinterpret_cast<uintptr_t>(dialogWindow)));
  window = dialogWindow;
  workerThread.store(nullptr);
  // The template's size is in dialog units; the screen is drawn in pixels from the top-left
  // corner, so the window is made to cover the screen exactly.
  MoveWindow(window, 0, 0, kScreenWidth, kScreenHeight, FALSE);
  std::memset(&fontSpec, 0, sizeof fontSpec);
  fontSpec.lfWeight = kFontWeight;
  fontSpec.lfCharSet = DEFAULT_CHARSET;
  fontSpec.lfQuality = ANTIALIASED_QUALITY;
  wcscpy(fontSpec.lfFaceName, u"아리따SB");

  HDC dc = GetDC(window);
  backDc = CreateCompatibleDC(dc);
  // Made from the window's DC, not from backDc: a new memory DC holds a one-pixel monochrome
  // bitmap, and a bitmap compatible with it would be monochrome too. It must be selected before
  // the images are loaded and drawn.
  backBitmap = CreateCompatibleBitmap(dc, kScreenWidth, kScreenHeight);
  SelectObject(backDc, backBitmap);
  LoadScreenImages();
  if (backgroundImage) backgroundImage->Draw(backDc, kScreenRect);
  ReleaseDC(window, dc);
  // The first package check runs from the message loop, after this method has returned.
  SetTimer(window, IDT_START_CHECK, kStartCheckDelayMs, nullptr);
  return 1;
}

// Restores the damaged area from the back buffer, so a picture has to be in backDc to survive a
// repaint. DrawProgress and ClearMessageBox draw on the window alone.
void CCeUnzipDialog::OnPaint(HWND dialogWindow) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialogWindow, &ps);
  const RECT& r = ps.rcPaint;
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, backDc, r.left, r.top, SRCCOPY);
  EndPaint(dialogWindow, &ps);
}

void CCeUnzipDialog::OnDestroy(HWND dialogWindow) { DestroyWindow(dialogWindow); }

void CCeUnzipDialog::OnTimer(UINT_PTR id) {
  if (id == IDT_START_CHECK) {
    // Timers repeat, so this one is stopped before the check to make it run once.
    KillTimer(window, IDT_START_CHECK);
    CheckPackage();
  } else if (id == IDT_REBOOT_COUNTDOWN) {
    // The count goes 4, 3, 2, 1, 0 at one tick per second: closing picture on the first tick,
    // reboot request on the fourth after one more second's pause, about five seconds after No was
    // chosen.
    --rebootCountdown;
    if (rebootCountdown == kCountdownShowsClosing) {
      if (closingImage) closingImage->Draw(backDc, kScreenRect);
      InvalidateRect(window, nullptr, FALSE);
    }
    if (rebootCountdown == 0) {
      Sleep(kRebootPauseMs);
      KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
    }
  }
}

// Builds the box in the back buffer and then copies the whole buffer to the window at once,
// without waiting for a WM_PAINT. The box stays in the buffer, so later repaints show it until
// something draws over it there.
void CCeUnzipDialog::ShowMessageBox(const WCHAR* title, const WCHAR* body, int enableButtons) {
  if (messageBoxImage) messageBoxImage->DrawTransparent(backDc, kMessageBoxRect);
  if (enableButtons) {
    NKDbgPrintfW(u"Btn Enable!!!!!!\r\n");
    okButton.OnLButtonUp();
    noButton.OnLButtonUp();
    buttonsEnabled.store(1);
  } else {
    buttonsEnabled.store(0);
  }
  SetBkMode(backDc, TRANSPARENT);
  SetTextColor(backDc, kTextColour);
  // OnInitDialog leaves the height at zero; it has to be set before the font is created.
  fontSpec.lfHeight = kFontHeight;
  HFONT font = CreateFontIndirectW(&fontSpec);
  HGDIOBJ previous = SelectObject(backDc, font);
  RECT titleRect = kTitleRect, bodyRect = kBodyRect;
  DrawTextW(backDc, title, -1, &titleRect, DT_CENTER | DT_VCENTER);
  DrawTextW(backDc, body, -1, &bodyRect, DT_CENTER | DT_WORDBREAK);
  HDC dc = GetDC(window);
  BitBlt(dc, 0, 0, kScreenWidth, kScreenHeight, backDc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
  // The font must be out of the DC before it can be deleted.
  SelectObject(backDc, previous);
  DeleteObject(font);
  LogMessageBox(title, body, enableButtons);  // the box is on the screen now
}

// Paints the background over the box on the window and switches the buttons off. With notify set,
// the button decides what follows: OK asks for another package check, No starts the reboot
// countdown; with notify 0 nothing follows.
void CCeUnzipDialog::ClearMessageBox(CCeButton* button, int notify) {
  HDC dc = GetDC(window);
  if (backgroundImage) backgroundImage->Draw(dc, kScreenRect);
  ReportProgress(this, 0, 0);
  buttonsEnabled.store(0);
  if (notify) {
    NKDbgPrintfW(u"ClearMessageBox : %#x\r\n", static_cast<DWORD>(reinterpret_cast<uintptr_t>(button)));
    if (button == &okButton) {
      NKDbgPrintfW(u"BtnOk!!!!!!!!!\r\n");
      // Posted, not sent, so the check starts after the button's release has been fully handled.
      PostMessageW(window, WM_CHECK_AGAIN, 0, 0);
    } else if (button == &noButton) {
      SetTimer(window, IDT_REBOOT_COUNTDOWN, kRebootTickMs, nullptr);
      NKDbgPrintfW(u"BtnNo!!!!!!!!!\r\n");
    }
  }
  ReleaseDC(window, dc);
}

void CCeUnzipDialog::DrawProgress(int percentage) {
  HDC dc = GetDC(window);
  if (progressBar) progressBar->Update(dc, percentage);
  ReleaseDC(window, dc);
}

// Changes the back buffer alone; the window shows it at the next repaint or copy.
void CCeUnzipDialog::DrawUpdateBackground() {
  if (backgroundImage) backgroundImage->Draw(backDc, kScreenRect);
}

int CCeUnzipDialog::LaunchProgram(const WCHAR* path) {
  STARTUPINFOW startup{};
  startup.cb = kStartupInfoSize;
  PROCESS_INFORMATION process{};
  return CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) ? 1 : 0;
}

void CCeUnzipDialog::OnLButtonDown(int x, int y) {
  NKDbgPrintfW(u"OnLButtonDown : %d\r\n", buttonsEnabled.load());
  if (!buttonsEnabled.load()) return;
  CCeButton* hit = nullptr;
  if (okButton.HitTest(x, y, HIT_PRESS))
    hit = &okButton;
  else if (noButton.HitTest(x, y, HIT_PRESS))
    hit = &noButton;
  if (!hit) return;
  // Remembered for OnMouseMove and OnLButtonUp, which act on the button where the press began.
  pressedButton = hit;
  InvalidateRect(window, nullptr, FALSE);
}

void CCeUnzipDialog::OnMouseMove(int x, int y) {
  if (pressedButton && buttonsEnabled.load() == 1 && pressedButton->HitTest(x, y, HIT_LEAVE)) {
    // Forgetting the button cancels the press: a later release finds no pressed button and sends
    // nothing.
    pressedButton = nullptr;
    InvalidateRect(window, nullptr, FALSE);
  }
}

// Advances the service gesture first, then completes a button press. Two releases at top left make
// the count 2, two at top right make it 4, and one at bottom centre then starts Explorer. Top
// right counts only from 2 upwards, bottom centre below 4 leaves the count alone, and a release
// elsewhere resets it.
void CCeUnzipDialog::OnLButtonUp(int x, int y) {
  NKDbgPrintfW(u"OnLButtonUp : %d\r\n", buttonsEnabled.load());
  if (InTopLeft(x, y)) {
    ++gestureCount;
  } else if (InTopRight(x, y)) {
    if (gestureCount > 1) ++gestureCount;
  } else if (InBottomCentre(x, y)) {
    if (gestureCount > 3) {
      LaunchProgram(u"\\Windows\\Explorer.exe");
      // Runs the main frame's OnDestroy before returning, which destroys this window and drops the
      // owner's reference. The object may be deleted by then, so no member may be touched
      // afterwards.
      SendMessageW(ownerWindow, WM_DESTROY, 0, 0);
      return;  // the screen is gone now
    }
  } else {
    gestureCount = 0;
  }
  if (buttonsEnabled.load() == 1 && pressedButton && pressedButton->HitTest(x, y, HIT_RELEASE)) {
    InvalidateRect(window, nullptr, FALSE);
    // Sent, so ClearMessageBox has run and disabled the buttons by the time this returns.
    SendMessageW(window, WM_BUTTON_RELEASED, reinterpret_cast<WPARAM>(pressedButton), 0);
  }
}
