// CWinApp, the program's one application object, and AfxWinMain.
#include "platform/afx.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

// The object registers itself when constructed; AfxWinMain relies on that to find it.
CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on failure, and both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT id) const { return LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCE(id)); }

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
  // Until AfxWinMain has stored the instance, the module handle is used.
  if (g_app && g_app->m_hInstance) return g_app->m_hInstance;
  return GetModuleHandleW(nullptr);
}

int AfxMessageBox(LPCWSTR text, UINT type) {
  HWND owner = g_app && g_app->m_pMainWnd ? g_app->m_pMainWnd->m_hWnd : nullptr;
  return MessageBoxW(owner, text, g_app ? g_app->m_pszAppName : nullptr, type);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = instance;
  InitCommonControls();
  // When InitInstance returns FALSE the message loop is skipped, but ExitInstance still runs and
  // supplies the exit code.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
