// The class library: the application's start-up hook, a modal dialog with its hooks, click
// handlers by id, a bound edit, enabling and text, centring, the icon and message boxes.
#include <cstring>
#include <deque>
#include <functional>

#include "dialog_bytes.h"
#include "gui_test.h"
#include "platform/afx.h"
#include "platform/sys/resources.h"

using namespace gui_test;
using namespace controls_test;

namespace {

constexpr UINT IDD_DIALOG = 102;
constexpr UINT IDR_MAINFRAME = 129;
constexpr int IDC_BTN_GETVERSION = 1000, IDC_BTN_RUN = 1001, IDC_BTN_DOWNLOAD_MODE = 1002, IDC_BTN_EXIT = 1004;
constexpr int IDC_EDIT_LOG = 1005, IDC_STATIC_VERSION = 1006;

// An .ico file with one 2x2 32-bit image.
std::vector<unsigned char> tiny_icon() {
  // Six bytes of directory and sixteen of entry put the image at offset 22, the value in the
  // entry's last field. The image size at offset 14 stays zero here, as it is known only once the
  // image is appended.
  std::vector<unsigned char> ico = {0, 0, 1, 0, 1, 0,                  // directory: one icon
                                    2, 2, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};  // entry
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 2;
  // A DIB inside an icon counts both bitmaps in its height, so two rows of colour and two of mask
  // give 4.
  h.biHeight = 4;  // colour image and mask
  h.biPlanes = 1;
  h.biBitCount = 32;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&h);
  ico.insert(ico.end(), p, p + sizeof h);
  // Bytes run blue, green, red, alpha.
  for (int i = 0; i < 4; ++i) ico.insert(ico.end(), {0x00, 0x80, 0xFF, 0xFF});  // opaque orange
  // A one-bit row is padded to four bytes, so two rows take 8.
  ico.insert(ico.end(), 8, 0);                                                   // mask rows
  // 40 bytes of header, 16 of pixels and 8 of mask: 86 - 22 = 64.
  uint32_t bytes = static_cast<uint32_t>(ico.size() - 22);
  std::memcpy(&ico[14], &bytes, 4);
  return ico;
}

// Steps run one by one inside the modal loop, from a thread timer.
std::deque<std::function<void()>> g_steps;
// Runs at most one step a tick, and stops its timer on the first tick that finds the queue empty.
void CALLBACK next_step(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_steps.empty()) {
    KillTimer(nullptr, id);
    return;
  }
  // The step leaves the queue before it runs. A step that opens a message box stays inside its
  // call while the box's loop keeps ticking, and a step still at the front would then run again.
  auto step = std::move(g_steps.front());
  g_steps.pop_front();
  step();
}

// Taps the middle of the control in screen coordinates instead of sending WM_COMMAND, so a
// disabled button can refuse the press.
void press(HWND dialog, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(dialog, id), &r);
  plat::gui::tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class TestDlg : public CDialog {
 public:
  // Needs a live CWinApp and the registered icon resource, so a TestDlg can be made only after the
  // fixture's SetUp.
  TestDlg() : CDialog(IDD_DIALOG) { m_icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME); }

  HICON m_icon;
  CEdit m_log;
  std::vector<std::string> calls;
  bool destroyed_with_window = false;

 protected:
  // Ties m_log to the edit's window. OnDownloadMode writes through m_log, so this has to happen
  // before the first click.
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EDIT_LOG, m_log);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    calls.push_back("init");
    SetIcon(m_icon, TRUE);
    SetIcon(m_icon, FALSE);
    CenterWindow();
    // OnDownloadMode enables this button again; Run stays disabled to the end, and the first test
    // checks both.
    GetDlgItem(IDC_BTN_GETVERSION)->EnableWindow(FALSE);
    GetDlgItem(IDC_BTN_RUN)->EnableWindow(FALSE);
    return TRUE;
  }
  void OnDownloadMode() {
    calls.push_back("download mode");
    // ReplaceSel inserts at the caret and leaves it behind the new text, so the second call
    // appends.
    m_log.ReplaceSel(u"Port Open Success\r\n");
    m_log.ReplaceSel(u"OK\r\n");
    GetDlgItem(IDC_BTN_GETVERSION)->EnableWindow(TRUE);
    SetDlgItemText(IDC_STATIC_VERSION, u"PMCSIM01");
  }
  void OnGetVersion() { calls.push_back("get version"); }
  void OnExit() {
    calls.push_back("exit");
    OnCancel();
  }
  // WM_DESTROY arrives while the window handle is still valid, which the flag records after the
  // base class has handled the message.
  void OnDestroy() override {
    CDialog::OnDestroy();
    calls.push_back("destroy");
    destroyed_with_window = IsWindow(m_hWnd) != FALSE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDlg, CDialog)
  ON_BN_CLICKED(IDC_BTN_DOWNLOAD_MODE, &TestDlg::OnDownloadMode)
  ON_BN_CLICKED(IDC_BTN_GETVERSION, &TestDlg::OnGetVersion)
  ON_BN_CLICKED(IDC_BTN_EXIT, &TestDlg::OnExit)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp(u"Afx Test") {}
  BOOL InitInstance() override {
    TestDlg dlg;
    // The pointer refers to a local dialog, so it is cleared before the dialog goes out of scope;
    // the result and calls are copied out for the same reason.
    m_pMainWnd = &dlg;
    result = dlg.DoModal();
    calls = dlg.calls;
    m_pMainWnd = nullptr;
    // FALSE makes AfxWinMain return without entering the application's own message loop.
    return FALSE;
  }
  INT_PTR result = 0;
  std::vector<std::string> calls;
};

// The table refers to `entries`, which point into `bytes` and `icon`, so these must outlive it;
// TearDown drops the table first.
struct AfxTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    entries[0] = plat::resources::Entry{5, IDD_DIALOG, bytes.bytes(), bytes.size()};
    entries[1] = plat::resources::Entry{14, IDR_MAINFRAME, icon.data(), static_cast<uint32_t>(icon.size())};
    table = std::make_unique<plat::resources::Table>("afx_test", entries, 2);
    g_steps.clear();
  }
  void TearDown() override {
    table.reset();
    g_steps.clear();
    GuiTest::TearDown();
  }
  // Call it before DoModal, which blocks: the timer only fires once a modal loop dispatches
  // messages.
  void steps(std::initializer_list<std::function<void()>> list) {
    g_steps.assign(list.begin(), list.end());
    SetTimer(nullptr, 0, 20, next_step);
  }
  // The window in front, which is the message box rather than the dialog while a box is open.
  static HWND dialog() { return GetForegroundWindow(); }

  DialogBytes bytes = downloader_dialog();
  std::vector<unsigned char> icon = tiny_icon();
  plat::resources::Entry entries[2]{};
  std::unique_ptr<plat::resources::Table> table;
  TestApp app;
};

TEST_F(AfxTest, TheApplicationRunsTheDialogAndHandlersFollowTheMessageMap) {
  std::u16string log, version;
  // Both start at the opposite of what is expected, so a step that never ran fails the test.
  bool run_enabled = true, get_version_enabled = false;
  RECT placed{};
  HICON big = nullptr;
  steps({
      [&] {
        GetWindowRect(dialog(), &placed);
        big = reinterpret_cast<HICON>(SendMessageW(dialog(), WM_GETICON, ICON_BIG, 0));
        press(dialog(), IDC_BTN_GETVERSION);  // disabled: no handler
      },
      [&] { press(dialog(), IDC_BTN_DOWNLOAD_MODE); },
      [&] {
        log = plat::gui::window_text(GetDlgItem(dialog(), IDC_EDIT_LOG));
        version = plat::gui::window_text(GetDlgItem(dialog(), IDC_STATIC_VERSION));
        run_enabled = IsWindowEnabled(GetDlgItem(dialog(), IDC_BTN_RUN));
        get_version_enabled = IsWindowEnabled(GetDlgItem(dialog(), IDC_BTN_GETVERSION));
        press(dialog(), IDC_BTN_GETVERSION);
      },
      [&] { press(dialog(), IDC_BTN_EXIT); },
  });
  EXPECT_EQ(AfxWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, 0), 0) << "InitInstance returned FALSE";
  EXPECT_EQ(app.result, IDCANCEL) << "Exit ends the dialog as Esc does";
  // "get version" stands here once although the button is pressed twice, since the first press met
  // it disabled.
  std::vector<std::string> expected = {"init", "download mode", "get version", "exit", "destroy"};
  EXPECT_EQ(app.calls, expected);
  EXPECT_EQ(log, u"Port Open Success\r\nOK\r\n");
  EXPECT_EQ(version, u"PMCSIM01");
  EXPECT_FALSE(run_enabled);
  EXPECT_TRUE(get_version_enabled);
  // The centre of an 800 by 480 screen; the tolerance of 1 absorbs halving odd sizes.
  EXPECT_NEAR((placed.left + placed.right) / 2, 400, 1) << "centred on the screen";
  EXPECT_NEAR((placed.top + placed.bottom) / 2, 240, 1);
  EXPECT_TRUE(big);
  EXPECT_EQ(big, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME)));
  EXPECT_EQ(plat::gui::counts().windows, 0u);
}

TEST_F(AfxTest, EnterEscAndTheCaptionButtonEndTheDialogThroughItsDefaults) {
  struct Way {
    const char* name;
    std::function<void()> act;
    INT_PTR result;
  } ways[] = {
      {"esc", [] { plat::gui::key_press(VK_ESCAPE); }, IDCANCEL},
      {"enter", [] { plat::gui::key_press(VK_RETURN); }, IDOK},
      {"caption OK", [] { PostMessageW(dialog(), WM_COMMAND, IDOK, 0); }, IDOK},
      {"close box", [] { PostMessageW(dialog(), WM_CLOSE, 0, 0); }, IDCANCEL},
  };
  // Each way gets a fresh dialog and a single step, so the result can come from that action alone.
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TestDlg dlg;
    steps({way.act});
    EXPECT_EQ(dlg.DoModal(), way.result);
    EXPECT_EQ(dlg.calls.back(), "destroy");
    EXPECT_TRUE(dlg.destroyed_with_window) << "the destruction hook runs while the dialog exists";
    // The dialog and its bound edit both let go of their handles once the window is gone.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_log.m_hWnd, nullptr);
  }
}

TEST_F(AfxTest, AMessageBoxFromAHandlerIsOwnedByTheDialog) {
  TestDlg dlg;
  int answer = 0;
  bool dialog_disabled = false;
  HWND box_owner = nullptr;
  steps({
      [&] {
        CWnd* self = &dlg;
        // A nested loop: the next steps run while the box waits.
        answer = self->MessageBox(u"Fail:: Create Serail Class");
      },
      [&] {
        // Runs inside the first step's MessageBox call, with the box in front. Enter then closes
        // the box, the first step returns with IDOK, and the last step's Esc reaches the dialog.
        box_owner = GetWindow(GetForegroundWindow(), GW_OWNER);
        dialog_disabled = !IsWindowEnabled(dlg.m_hWnd);
        plat::gui::key_press(VK_RETURN);
      },
      [&] { plat::gui::key_press(VK_ESCAPE); },
  });
  // The box's steps come from the timer while the box's own loop runs.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(answer, IDOK);
  EXPECT_TRUE(dialog_disabled);
  EXPECT_NE(box_owner, nullptr);
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
}

}  // namespace
