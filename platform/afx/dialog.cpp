// CDialog: a modal dialog from a template resource; its procedure runs the hooks and the
// message map.
#include "platform/afx.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal() {
  HWND owner = parent_ ? parent_->m_hWnd : nullptr;
  // The object travels as the init parameter and comes back to DialogProc as the lParam of
  // WM_INITDIALOG.
  INT_PTR result = DialogBoxParamW(AfxGetInstanceHandle(), MAKEINTRESOURCE(template_id_), owner, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
  DetachAll();
  return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  // A DDX_Control call made from here binds a control once; on later passes it skips objects that
  // already hold a handle.
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    SetWindowLongW(hwnd, DWL_USER, lParam);
    // Both the window slot and m_hWnd are set before OnInitDialog, which may send messages and
    // look up controls.
    dialog->m_hWnd = hwnd;
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongW(hwnd, DWL_USER));
  // Messages that come before WM_INITDIALOG, or after WM_DESTROY has cleared the slot, have no
  // object and get the default handling.
  if (!dialog) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      UINT id = LOWORD(wParam), code = HIWORD(wParam);
      // The message map is asked first, so a derived dialog can take over the OK and Cancel
      // buttons.
      if (dialog->OnMapped(WM_COMMAND, code, id)) return TRUE;
      if (code != BN_CLICKED) return FALSE;
      if (id == IDOK) {
        dialog->OnOK();
        return TRUE;
      }
      if (id == IDCANCEL) {
        dialog->OnCancel();
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      if (!dialog->OnMapped(WM_DESTROY, 0, 0)) dialog->OnDestroy();
      // With the slot cleared, later messages no longer reach the object.
      SetWindowLongW(hwnd, DWL_USER, 0);
      dialog->DetachAll();
      return FALSE;  // the system's own handling follows
    default:
      return dialog->OnMapped(message, 0, 0) ? TRUE : FALSE;
  }
}
