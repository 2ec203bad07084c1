// The application object: a hidden full-screen main window that owns the update screen,
// and the one message loop of the user-interface thread.
#pragma once

#include "platform/windows.h"

class CCeUnzipDialog;

constexpr const WCHAR* kAppName = u"TALVEN UPGRADER";
constexpr WORD kAppIconResource = 102;

class CCeMainFrame {
 public:
  CCeMainFrame();
  virtual ~CCeMainFrame();

  WPARAM Run(HINSTANCE instance);
  void RegisterWindowClass(HINSTANCE instance);
  int CreateWindows(HINSTANCE instance);

  void OnDestroy();
  void OnPaint(HWND hWnd);
  void OnLButtonDown(int x, int y);
  void OnLButtonUp(int x, int y);

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window;
  CCeUnzipDialog* updateScreen;
};

// The program's one application object.
extern CCeMainFrame* mainFrame;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
