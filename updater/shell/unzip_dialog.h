// The update screen: a modeless dialog over the whole 800x480 screen, drawn from bitmaps
// into a back buffer, that also carries the update state shared with the worker thread.
#pragma once

#include <atomic>

#include "bitmap.h"
#include "button.h"
#include "package_header.h"
#include "platform/windows.h"
#include "progress_bar.h"
#include "store_probe.h"
#include "unzip_dialog_texts.h"

// Window messages and timers of the update screen.
constexpr UINT WM_CHECK_AGAIN = 5120;
constexpr UINT WM_UPDATE_PROGRESS = 5376;
constexpr UINT WM_BUTTON_RELEASED = 5632;
constexpr UINT_PTR IDT_START_CHECK = 4096;
constexpr UINT_PTR IDT_REBOOT_COUNTDOWN = 4097;
constexpr UINT kStartCheckDelayMs = 100;
constexpr UINT kRebootTickMs = 1000;

class CCeUnzipDialog {
 public:
  CCeUnzipDialog();
  virtual ~CCeUnzipDialog();
  virtual int OnInitDialog(HWND dialogWindow);
  virtual void OnPaint(HWND dialogWindow);
  virtual void OnDestroy(HWND dialogWindow);
  virtual void OnLButtonUp(int x, int y);
  virtual void OnLButtonDown(int x, int y);
  virtual void OnMouseMove(int x, int y);
  virtual void OnTimer(UINT_PTR id);

  int Create(HWND owner, HINSTANCE programInstance);
  void ShowMessageBox(const WCHAR* title, const WCHAR* body, int enableButtons);
  void ShowError(int bodyText) { ShowMessageBox(texts[TEXT_ERROR], texts[bodyText], 1); }
  void ClearMessageBox(CCeButton* button, int notify);
  void DrawProgress(int percentage);
  void DrawUpdateBackground();
  int LaunchProgram(const WCHAR* path);
  void LoadTexts();
  void LoadScreenImages();
  int CheckPackage();

  // The screen is shared with the update worker: the owner and each running worker hold a
  // reference, and the last one to let go deletes it.
  void AddRef() { references.fetch_add(1); }
  void Release();

  static INT_PTR CALLBACK DialogProc(HWND dialogWindow, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window;
  CCeBitmap* backgroundImage;
  CCeBitmap* closingImage;
  CCeProgressBar* progressBar;
  CCeBitmap* messageBoxImage;
  CCeButton* pressedButton;
  CCeButton okButton;
  CCeButton noButton;
  CCeStoreProbe storeProbe;
  HWND ownerWindow;
  HDC backDc;
  HBITMAP backBitmap;
  LOGFONTW fontSpec;
  std::atomic<int> buttonsEnabled;
  int gestureCount;
  HINSTANCE instance;

  // NAND programming state.
  DWORD sectorSize;
  DWORD blockSize;
  DWORD blockCount;
  DWORD sectorsPerBlock;
  DWORD currentSector;
  DWORD sectorLimit;
  DWORD sectorsWritten;

  PackageHeader packageHeader;
  UnzipDialogTexts texts;
  DWORD updateFlags;
  std::atomic<DWORD> updateResult;
  int progressStart;
  int progressEnd;

 private:
  std::atomic<int> references;
};
