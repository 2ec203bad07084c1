// The program entry of the GPS test tool.
#include "gps_window.h"

int WINAPI GpsWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // The named mutex lets a second instance notice the first and leave. GetLastError must be read
  // before another call can change it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kGpsAppName);
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return -1;
  NKDbgPrintfW(u"[INFO] GPS TEST PROGRAM is started!!!!!!!!\r\n");
  gpsWindow = new CCeGpsWindow();
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = CCeGpsWindow::WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_GPSPROBE));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kGpsAppName;
  RegisterClassW(&wc);
  if (gpsWindow->Create(instance)) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The Exit button ends the loop without destroying the window. It is destroyed while the object
  // still exists, because WM_DESTROY is handled through that object.
  if (IsWindow(gpsWindow->window)) DestroyWindow(gpsWindow->window);
  delete gpsWindow;
  gpsWindow = nullptr;
  return 0;
}
