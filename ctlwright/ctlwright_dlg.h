// The downloader dialog: a log, the PMC's version and five buttons. Enter Download Mode
// switches the PMC into its download mode, synchronises and reads the version; Run sends
// "\SD Card\PMC_APP.bin"; Reboot makes the PMC start its new firmware. Everything runs on
// the dialog's thread.
#pragma once

#include "ce_file.h"
#include "ce_serial.h"
#include "platform/afx.h"
#include "pmc_protocol.h"
#include "resource.h"

class CCtlwrightDlg : public CDialog, public PmcObserver {
 public:
  explicit CCtlwrightDlg(CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnDestroy() override;

  void OnBtnDownloadMode();
  void OnBtnGetVersion();
  void OnBtnRun();
  void OnBtnReboot();
  void OnBtnExit();

  // What the protocol tells while it runs.
  void OnPortOpen() override;
  void OnProgress(DWORD sent) override;

  DECLARE_MESSAGE_MAP()

 private:
  // Inserts `text` at the log's selection (its end unless the user moved the caret).
  void AppendLog(const WCHAR* text);
  // Leaves only `text` in the log.
  void ReplaceLog(const WCHAR* text);
  // Reads the image file into `image`; returns its size, or -1 after logging why not.
  LONG LoadImage();
  void ReleaseImage();

  CEdit logEdit;
  HICON icon;
  CCeSerial* link;
  CCeFile imageFile;
  BYTE* image;
  DWORD imageSize;  // of the transfer under way, for the progress texts
};
