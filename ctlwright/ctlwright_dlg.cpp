// The dialog's life: construction, initialisation, the log, Exit and destruction.
#include "ctlwright_dlg.h"

#include <new>

BEGIN_MESSAGE_MAP(CCtlwrightDlg, CDialog)
  ON_BN_CLICKED(IDC_BTN_DOWNLOAD_MODE, &CCtlwrightDlg::OnBtnDownloadMode)
  ON_BN_CLICKED(IDC_BTN_GETVERSION, &CCtlwrightDlg::OnBtnGetVersion)
  ON_BN_CLICKED(IDC_BTN_RUN, &CCtlwrightDlg::OnBtnRun)
  ON_BN_CLICKED(IDC_BTN_REBOOT, &CCtlwrightDlg::OnBtnReboot)
  ON_BN_CLICKED(IDC_BTN_EXIT, &CCtlwrightDlg::OnBtnExit)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CCtlwrightDlg::CCtlwrightDlg(CWnd* parent)
    : CDialog(IDD_CTLWRIGHT_DIALOG, parent), icon(nullptr), link(nullptr), image(nullptr), imageSize(0) {
  icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CCtlwrightDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_EDIT_LOG, logEdit);
}

BOOL CCtlwrightDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches `logEdit` to its control, so it must come
  // before any logging.
  CDialog::OnInitDialog();
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  CenterWindow();
  // These three stay disabled until OnBtnDownloadMode has synchronised with the PMC.
  GetDlgItem(IDC_BTN_GETVERSION)->EnableWindow(FALSE);
  GetDlgItem(IDC_BTN_REBOOT)->EnableWindow(FALSE);
  GetDlgItem(IDC_BTN_RUN)->EnableWindow(FALSE);
  image = nullptr;
  // Created here because the link needs the dialog's window handle, which does not exist in the
  // constructor. If this fails the dialog still opens, and OnBtnDownloadMode returns at once on
  // the null link.
  link = new (std::nothrow) CCeSerial(m_hWnd);
  if (!link) MessageBox(u"Fail:: Create Serail Class");
  return TRUE;
}

void CCtlwrightDlg::AppendLog(const WCHAR* text) { logEdit.ReplaceSel(text, FALSE); }

void CCtlwrightDlg::ReplaceLog(const WCHAR* text) {
  // The range 0 to -1 selects the whole text, so ReplaceSel then overwrites all of it.
  logEdit.SendMessage(EM_SETSEL, 0, static_cast<LPARAM>(-1));
  logEdit.SendMessage(EM_SCROLLCARET);
  logEdit.ReplaceSel(text, FALSE);
}

void CCtlwrightDlg::OnBtnExit() { OnCancel(); }

void CCtlwrightDlg::OnDestroy() {
  CDialog::OnDestroy();
  if (link) {
    // The link's destructor releases nothing, so an open port must be closed before the delete.
    if (link->IsOpen()) link->Close();
    delete link;
    link = nullptr;
  }
  ReleaseImage();
}
