// CEdit: the edit control's messages.
#include "platform/afx.h"

void CEdit::ReplaceSel(LPCWSTR text, BOOL canUndo) {
  // Null text is sent as an empty string, which deletes the selection.
  SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text ? text : u""));
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
  // EM_SETSEL by itself does not scroll the caret into view.
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}

int CEdit::LineIndex(int line) const {
  // A line of -1 asks for the start of the line that holds the caret.
  return static_cast<int>(::SendMessageW(m_hWnd, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
}

int CEdit::GetLineCount() const { return static_cast<int>(::SendMessageW(m_hWnd, EM_GETLINECOUNT, 0, 0)); }

void CEdit::LimitText(int maxChars) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(maxChars)); }
