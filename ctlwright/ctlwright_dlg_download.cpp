// Enter Download Mode, Get Version and Reboot.
#include "ctlwright_dlg.h"

namespace {

// Sync attempts after the first that may fail before the phase gives up.
constexpr int kSyncRetries = 10;

}  // namespace

void CCtlwrightDlg::OnPortOpen() {
  AppendLog(u"Port Open Success\r\n");
  AppendLog(u"Entering Download Mode\r\n");
}

// Passes the dialog as the observer of the switch. Every early return leaves the other buttons as
// they were.
void CCtlwrightDlg::OnBtnDownloadMode() {
  if (!link) return;
  switch (PmcProtocol::SwitchToDownloadMode(link, this)) {
    case PMC_SWITCH_OPEN_FAILED_9600:
      AppendLog(u"Port Open Fail..\r\n");
      return;
    case PMC_SWITCH_OPEN_FAILED_115200:
      AppendLog(u"Fail\r\n");
      return;
    case PMC_SWITCH_READY:
      break;
  }
  int failures = 0;
  while (!PmcProtocol::Sync(link)) {
    AppendLog(u"Retry..\r\n");
    // The count is tested before it is raised, so the phase gives up on the 11th failure: the
    // first attempt and 10 retries.
    if (failures == kSyncRetries) {
      AppendLog(u"Fail\r\n");
      return;
    }
    ++failures;
  }
  AppendLog(u"OK\r\n");
  GetDlgItem(IDC_BTN_GETVERSION)->EnableWindow(TRUE);
  GetDlgItem(IDC_BTN_RUN)->EnableWindow(TRUE);
  GetDlgItem(IDC_BTN_REBOOT)->EnableWindow(TRUE);
  OnBtnGetVersion();
}

void CCtlwrightDlg::OnBtnGetVersion() {
  // The extra zero byte, in both buffers, terminates a version that fills all 8 characters.
  BYTE version[PMC_VERSION_LENGTH + 1] = {0};
  WCHAR text[PMC_VERSION_LENGTH + 1] = {0};
  PmcProtocol::ReadVersion(link, version);
  mbstowcs(text, reinterpret_cast<const char*>(version), PMC_VERSION_LENGTH);
  SetDlgItemText(IDC_STATIC_VERSION, text);
}

// The link is not null here, as the button is enabled only after OnBtnDownloadMode has used it.
void CCtlwrightDlg::OnBtnReboot() { PmcProtocol::Reboot(link); }
