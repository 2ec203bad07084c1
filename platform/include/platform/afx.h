// The small application and dialog class library of the device: an application object with
// an initialisation hook, modal dialogs from template resources with initialisation and
// destruction hooks, click handlers by control id in a message map, controls bound to
// members, and thin wrappers of the window calls.
//
//   class CMyDlg : public CDialog {
//    public:
//     CMyDlg() : CDialog(IDD_MY_DIALOG) {}
//    protected:
//     void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LOG, m_log); }
//     BOOL OnInitDialog() override;
//     void OnRun();
//     CEdit m_log;
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//     ON_BN_CLICKED(IDC_RUN, &CMyDlg::OnRun)
//     ON_WM_DESTROY()
//   END_MESSAGE_MAP()
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/windows.h"

class CWnd;

// Message maps: each class's table of handlers, searched before its base class's.
using AFX_PMSG = void (CWnd::*)();
struct AFX_MSGMAP_ENTRY {
  UINT message;  // WM_COMMAND for commands and control notifications; 0 ends the table
  UINT code;     // the notification code of a command (BN_CLICKED)
  UINT id;       // the control id of a command
  AFX_PMSG handler;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*base)();  // null for the root
  const AFX_MSGMAP_ENTRY* entries;
};

#define DECLARE_MESSAGE_MAP()                 \
 protected:                                   \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY kEntries[] = {
#define ON_COMMAND(id, handler) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<AFX_PMSG>(handler)},
#define ON_BN_CLICKED(id, handler) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<AFX_PMSG>(handler)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, static_cast<AFX_PMSG>(&ThisClass::OnDestroy)},
#define END_MESSAGE_MAP()                                                  \
  {0, 0, 0, nullptr}                                                       \
  }                                                                        \
  ;                                                                        \
  static const AFX_MSGMAP kMap = {&TheBaseClass::GetThisMessageMap, kEntries}; \
  return &kMap;                                                            \
  }

// A window object around a window handle.
class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd() = default;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  BOOL Attach(HWND hwnd);
  HWND Detach();

  // The control with this id as a window object (kept by this window until it is destroyed);
  // null when there is none.
  CWnd* GetDlgItem(int id);
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int command);
  void SetWindowText(LPCWSTR text);
  int GetWindowText(LPWSTR text, int maxCount) const;
  void SetDlgItemText(int id, LPCWSTR text);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void GetWindowRect(RECT* rect) const;
  void GetClientRect(RECT* rect) const;
  // Centres the window on `alternateOwner`, else on its owner, else on the screen.
  void CenterWindow(CWnd* alternateOwner = nullptr);
  // A message box owned by this window (a null caption shows the system's title).
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);
  HICON SetIcon(HICON icon, BOOL bigIcon);
  BOOL DestroyWindow();

  // WM_DESTROY.
  virtual void OnDestroy() {}

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // Calls the handler the message map has for the message (and, for WM_COMMAND, the code
  // and id); false when it has none.
  bool OnMapped(UINT message, UINT code, UINT id);
  // Forgets the window, the control objects made by GetDlgItem and the bound members.
  void DetachAll();

 private:
  friend void DDX_Control(class CDataExchange* pDX, int id, CWnd& control);
  std::map<int, std::unique_ptr<CWnd>> items_;
  std::vector<CWnd*> bound_;
};

class CButton : public CWnd {};
class CStatic : public CWnd {};

class CEdit : public CWnd {
 public:
  // Replaces the selection (the caret, at the end unless moved) with `text`.
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE);
  // EM_SETSEL: 0, -1 selects everything; the caret is scrolled into view unless noScroll.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  int LineIndex(int line = -1) const;
  int GetLineCount() const;
  void LimitText(int maxChars = 0);
};

// Data exchange between a dialog's controls and its members.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};
// Binds a member window object to the dialog's control with that id.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// A modal dialog from a dialog template resource.
class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : template_id_(templateId), parent_(parent) {}

  // Runs the dialog; returns the value given to EndDialog, -1 when it cannot be made.
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  // Runs DoDataExchange: from the controls into the members when saveAndValidate.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Dialog initialisation: binds the controls (UpdateData(FALSE)); TRUE lets the system set
  // the focus.
  virtual BOOL OnInitDialog();
  // IDOK (Enter, the caption's OK button): UpdateData, then EndDialog(IDOK).
  virtual void OnOK();
  // IDCANCEL (Esc, the close box): EndDialog(IDCANCEL).
  virtual void OnCancel();

 protected:
  virtual void DoDataExchange(CDataExchange*) {}
  DECLARE_MESSAGE_MAP()

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  UINT template_id_;
  CWnd* parent_;
};

// The application: one object per program, made before WinMain runs.
class CWinApp {
 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start-up; FALSE ends the program (after ExitInstance) without running the message loop.
  virtual BOOL InitInstance() { return TRUE; }
  // The message loop, until WM_QUIT; returns ExitInstance's value.
  virtual int Run();
  virtual int ExitInstance() { return 0; }
  HICON LoadIcon(UINT id) const;

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCWSTR m_pszAppName = nullptr;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
// A message box titled with the application's name.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK);
// WinMain of a program written on this library: runs the application object's hooks.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
