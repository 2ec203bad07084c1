// CWnd: window calls on the object's handle.
#include <algorithm>

#include "platform/afx.h"

BOOL CWnd::Attach(HWND hwnd) {
  // A null handle or a second one is refused, so an object keeps its window until it is detached.
  if (m_hWnd || !hwnd) return FALSE;
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  m_hWnd = nullptr;
  return hwnd;
}

void CWnd::DetachAll() {
  items_.clear();
  // The bound controls are not owned here. Taking their handles away lets DDX_Control bind the
  // same objects again when the dialog is next shown.
  for (CWnd* control : bound_) control->Detach();
  bound_.clear();
  m_hWnd = nullptr;
}

CWnd* CWnd::GetDlgItem(int id) {
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (!control) return nullptr;
  // One wrapper is kept for each id, so repeated calls return the same pointer. It is replaced
  // when the id belongs to a new window, and DetachAll drops it, so callers should not hold on to
  // it.
  std::unique_ptr<CWnd>& item = items_[id];
  if (!item || item->m_hWnd != control) {
    item = std::make_unique<CWnd>();
    item->Attach(control);
  }
  return item.get();
}

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
void CWnd::SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(LPWSTR text, int maxCount) const { return ::GetWindowTextW(m_hWnd, text, maxCount); }
void CWnd::SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}
void CWnd::GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
BOOL CWnd::DestroyWindow() { return ::DestroyWindow(m_hWnd); }

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) { return ::MessageBoxW(m_hWnd, text, caption, type); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT window;
  GetWindowRect(&window);
  // Without an alternate owner the window is centred on its owner, and on the screen when there is
  // no owner or it is hidden.
  HWND around = alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT screen = area;
  if (around && ::IsWindowVisible(around)) ::GetWindowRect(around, &area);
  int width = window.right - window.left, height = window.bottom - window.top;
  // A window 200 wide over an area from 100 to 500 gets x = (100 + 500 - 200) / 2 = 200.
  int x = (area.left + area.right - width) / 2;
  int y = (area.top + area.bottom - height) / 2;
  // The lower bound is applied last, so a window wider than the screen starts at the left edge
  // instead of at a negative x.
  x = std::max<int>(screen.left, std::min<int>(x, screen.right - width));
  y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - height));
  POINT origin{x, y};
  // The rectangles above are in screen coordinates, but a child window is placed in its parent's
  // client coordinates.
  if (HWND parent = (GetWindowLongW(m_hWnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(m_hWnd) : nullptr) {
    ::ScreenToClient(parent, &origin);
  }
  ::SetWindowPos(m_hWnd, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
