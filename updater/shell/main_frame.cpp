/*
 * Runs one instance of the program: a topmost 800x480 window and the loop that feeds it and the
 * update screen. WinMain takes a named mutex, creates the frame and calls Run, which registers the
 * class, creates the windows and then pumps messages until a quit message arrives. WindowProc
 * reaches the frame through the window's user data, so that has to be set before a message can
 * have an effect of its own. Shutdown goes through OnDestroy, which takes down the screen, gives
 * up the frame's reference to it and posts the quit message.
 */
#include "main_frame.h"

#include "unzip_dialog.h"

CCeMainFrame* mainFrame = nullptr;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr int kServiceCorner = 100;

// Null until CreateWindows has stored the pointer; messages sent during CreateWindowExW therefore
// get default handling in WindowProc.
CCeMainFrame* FrameOf(HWND hWnd) { return reinterpret_cast<CCeMainFrame*>(GetWindowLongW(hWnd, GWL_USERDATA)); }

}  // namespace

CCeMainFrame::CCeMainFrame() : window(nullptr), updateScreen(nullptr) {}

CCeMainFrame::~CCeMainFrame() {}

void CCeMainFrame::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = nullptr;
  wc.hCursor = reinterpret_cast<HCURSOR>(LoadIconW(instance, MAKEINTRESOURCEW(kAppIconResource)));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kAppName;
  RegisterClassW(&wc);
}

int CCeMainFrame::CreateWindows(HINSTANCE instance) {
  window = CreateWindowExW(WS_EX_TOPMOST, kAppName, kAppName, WS_CAPTION, 0, 0, kScreenWidth, kScreenHeight,
                           nullptr, nullptr, instance, nullptr);
  if (!window) return 0;
  InitCommonControls();
  SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  updateScreen = new CCeUnzipDialog();
  updateScreen->Create(window, instance);
  return 1;
}

WPARAM CCeMainFrame::Run(HINSTANCE instance) {
  RegisterWindowClass(instance);
  if (!CreateWindows(instance)) {
    // Without a main window there is nothing to show or to end the loop with.
    NKDbgPrintfW(u"[Nandwright] the main window could not be created\r\n");
    return 0;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    // The dialog gets first look at a message, and one it has taken must not be dispatched again.
    // OnDestroy sets updateScreen to null while the loop still runs, hence the test on each round.
    if (updateScreen && IsWindow(updateScreen->window) && IsDialogMessageW(updateScreen->window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return msg.wParam;
}

void CCeMainFrame::OnDestroy() {
  NKDbgPrintfW(u"[Nandwright] OnDestroy...................................\r\n");
  if (CCeUnzipDialog* screen = updateScreen) {
    // The screen's window goes first, so that no message reaches the object; a running
    // worker keeps the object alive until it ends.
    updateScreen = nullptr;
    if (IsWindow(screen->window)) {
      // With the user data zero, DialogProc finds no screen and ignores the WM_DESTROY that the
      // next call sends.
      SetWindowLongW(screen->window, GWL_USERDATA, 0);
      DestroyWindow(screen->window);
    }
    screen->Release();
  }
  // A second call, such as WM_DESTROY after a corner touch, finds updateScreen null and just posts
  // the quit message again.
  PostQuitMessage(0);
}

void CCeMainFrame::OnPaint(HWND hWnd) {
  NKDbgPrintfW(u"CCeMainFrame::OnPaint (HWND hWnd)\r\n");
  PAINTSTRUCT ps;
  // The BeginPaint and EndPaint pair marks the window as painted; without it WM_PAINT would keep
  // coming.
  BeginPaint(hWnd, &ps);
  EndPaint(hWnd, &ps);
}

void CCeMainFrame::OnLButtonDown(int x, int y) { NKDbgPrintfW(u"OnLButtonDown -------- (%d, %d)\r\n", x, y); }

void CCeMainFrame::OnLButtonUp(int x, int y) {
  // A release at (99, 99) ends the program; one at (100, 50) is just logged.
  if (x < kServiceCorner && y < kServiceCorner) OnDestroy();
  NKDbgPrintfW(u"OnLButtonUp -------- (%d, %d)\r\n", x, y);
}

LRESULT CALLBACK CCeMainFrame::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CCeMainFrame* frame = FrameOf(hWnd);
  if (!frame) return DefWindowProcW(hWnd, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      frame->OnDestroy();
      return 0;
    case WM_PAINT:
      frame->OnPaint(hWnd);
      return 0;
    case WM_TIMER:
      return 0;
    case WM_LBUTTONDOWN:
      frame->OnLButtonDown(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_LBUTTONUP:
      frame->OnLButtonUp(LOWORD(lParam), HIWORD(lParam));
      return 0;
    default:
      return DefWindowProcW(hWnd, message, wParam, lParam);
  }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // The handle stays open while the program runs, which keeps the name taken: a second start sees
  // ERROR_ALREADY_EXISTS and returns -1.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kAppName);
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return -1;
  NKDbgPrintfW(u"[INFO] Nandwright is started!!!!!!!!\r\n");
  mainFrame = new CCeMainFrame();
  mainFrame->Run(instance);
  delete mainFrame;
  mainFrame = nullptr;
  return 0;
}
