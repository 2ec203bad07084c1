// The root of every message map and the search along the chain of base classes.
#include "platform/afx.h"

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY kEntries[] = {{0, 0, 0, nullptr}};
  static const AFX_MSGMAP kMap = {nullptr, kEntries};
  return &kMap;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

bool CWnd::OnMapped(UINT message, UINT code, UINT id) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->entries; e->message; ++e) {
      bool matches = e->message == message && (message != WM_COMMAND || (e->code == code && e->id == id));
      if (matches) {
        (this->*(e->handler))();
        return true;
      }
    }
  }
  return false;
}
