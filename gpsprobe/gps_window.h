// The GPS test window: three buttons, the sentence view, the status view, the serial link,
// the log file and the decoded values; drawn from a back buffer.
#pragma once

#include "ce_file.h"
#include "ce_serial.h"
#include "gps_readings.h"
#include "platform/windows.h"
#include "sentence_splitter.h"

constexpr const WCHAR* kGpsAppName = u"GPS TEST PROGRAM";
constexpr int IDC_CONNECT = 4096;
constexpr int IDC_LOGGING = 4097;
constexpr int IDC_EXIT = 4098;
constexpr int IDC_NMEA_VIEW = 8192;
constexpr int IDC_STATUS_VIEW = 8194;
constexpr UINT_PTR IDT_STATUS_REQUEST = 4096;
constexpr WORD IDI_GPSPROBE = 101;
constexpr WORD IDB_SIGNAL_BAR = 102;

class CCeGpsWindow {
 public:
  CCeGpsWindow();
  virtual ~CCeGpsWindow();

  int Create(HINSTANCE instance);
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  void OnConnect();
  void OnLogging();
  void OnTimer(UINT_PTR id);
  void OnSerialReceive();
  void Shutdown();
  // One complete sentence: shown in the sentence view, decoded, redrawn as due.
  void ProcessSentence(const char* text, LONG length);
  void DrawStatusView();
  void OnPaint();

  HWND window;
  HWND connectButton;
  HWND logButton;
  HWND exitButton;
  HWND nmeaView;
  HWND statusView;
  CCeSerial* link;
  SentenceSplitter splitter;
  CCeFile logFile;
  int logging;
  HDC backDc;
  HBITMAP backBitmap;
  HBITMAP barBitmap;
  HBITMAP savedBitmap;
  HFONT font;
  HFONT savedFont;
  LOGFONTW fontSpec;
  GpsReadings readings;

 private:
  bool shutDown = false;
  HGDIOBJ originalBitmap = nullptr;  // the back buffer DC's own bitmap, put back at shutdown
};

// The program's one window object.
extern CCeGpsWindow* gpsWindow;

int WINAPI GpsWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
