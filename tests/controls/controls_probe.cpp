// A program on the launcher with one modal dialog from a template resource: a button that
// counts its presses into a static and a log edit, and a Korean label. Scripted input and
// the real window are checked with it from outside.
#include "dialog_bytes.h"
#include "platform/sys/launcher.h"
#include "platform/sys/resources.h"
#include "platform/windows.h"

namespace {

// The resource table entry and the DialogBoxParamW call both use this id; if they differ, no
// template is found.
constexpr WORD kDialogId = 7;
constexpr int kPressButton = 1000, kLog = 1005, kCount = 1006;

controls_test::DialogBytes probe_dialog() {
  using namespace controls_test;
  DialogBytes t;
  // The item count, 4, is written by hand and must match the four item() calls below.
  t.header(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 0, 4, 0, 0, 220, 130,
           u"Controls probe", 8, u"System");
  t.item(kPush, 0, 150, 10, 60, 24, kPressButton, kButton, u"Press");
  t.item(kVersionStyle, WS_EX_CLIENTEDGE, 10, 10, 130, 16, kCount, kStatic, u"");
  t.item(kLabelStyle, 0, 10, 32, 200, 12, 1007, kStatic, u"한글 표시: 연결됨");
  t.item(kLogStyle, 0, 10, 48, 200, 74, kLog, kEdit, u"");
  return t;
}

const controls_test::DialogBytes& bytes() {
  // The resource entry keeps a raw pointer into these words, so they live in a static that is
  // built once, on the first call.
  static const controls_test::DialogBytes b = probe_dialog();
  return b;
}

const plat::resources::Entry kEntries[] = {{5, kDialogId, bytes().bytes(), bytes().size()}};
// Declared after kEntries because objects in one source file are initialised in order, and the
// table is built from that array.
const plat::resources::Table kTable("controls_probe", kEntries, 1);

// The lines logged here are what scripts and tests wait for or search the log for, so their
// wording matters outside this program.
INT_PTR CALLBACK probe_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  static int presses = 0;
  switch (message) {
    case WM_INITDIALOG:
      NKDbgPrintfW(u"probe dialog up\r\n");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kPressButton) {
        WCHAR text[32];
        // The count goes up before it is printed, so the first press shows "Pressed 1".
        wsprintfW(text, u"Pressed %d", ++presses);
        SetDlgItemTextW(dialog, kCount, text);
        SendDlgItemMessageW(dialog, kLog, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"press\r\n"));
        NKDbgPrintfW(u"probe pressed %d\r\n", presses);
      } else if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        NKDbgPrintfW(u"probe dialog ends with %d\r\n", LOWORD(wParam));
        EndDialog(dialog, LOWORD(wParam));
      }
      return TRUE;
    default:
      return FALSE;
  }
}

int WINAPI ProbeMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // Only IDCANCEL, as from Esc, gives exit status 0; IDOK and the -1 of a dialog that could not be
  // created both give 1.
  return DialogBoxParamW(instance, MAKEINTRESOURCE(kDialogId), nullptr, probe_proc, 0) == IDCANCEL ? 0 : 1;
}

}  // namespace

const plat::host::ProgramInfo& program_info() {
  static const plat::host::ProgramInfo info{"controls_probe", "1.0", "controls test program", ProbeMain, nullptr, {}};
  return info;
}
