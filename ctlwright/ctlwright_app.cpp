#include "ctlwright_app.h"

#include "ce_serial_profile.h"
#include "ctlwright_dlg.h"

CCtlwrightApp::CCtlwrightApp() : CWinApp(u"Ctlwright") {}

BOOL CCtlwrightApp::InitInstance() {
  // The downloader reads its replies on the dialog's thread, with one-second time-outs.
  SetSerialProfile(kCtlwrightSerialProfile);
  CCtlwrightDlg* dlg = new CCtlwrightDlg(nullptr);
  m_pMainWnd = dlg;
  dlg->DoModal();
  m_pMainWnd = nullptr;
  delete dlg;
  return FALSE;
}
