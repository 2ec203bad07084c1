// Binding member window objects to a dialog's controls.
#include "platform/afx.h"

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  if (!pDX || !pDX->m_pDlgWnd || control.m_hWnd) return;
  if (control.Attach(::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id))) pDX->m_pDlgWnd->bound_.push_back(&control);
}
