// MessageBoxW: centred, its text and buttons, Korean text drawn, the answer of each key and
// button, and the loop that keeps the program's other work going.
#include <functional>

#include "gui_test.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/screen.h"

using namespace gui_test;

namespace {

// Runs `step` with the box once it is up (from a thread timer, inside the box's loop).
std::function<void(HWND)> g_step;

// Called every 10 ms until the foreground window is a visible message box, known by its text
// control; until then it returns and tries again on the next tick.
void CALLBACK poll_for_box(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = GetForegroundWindow();
  if (!box || !GetDlgItem(box, IDC_MESSAGEBOX_TEXT) || !IsWindowVisible(box)) return;
  // Stopped before pump(), which handles messages and could otherwise run this callback again
  // inside itself.
  KillTimer(nullptr, id);
  pump();  // let the box paint
  if (g_step) g_step(box);
}

// Shows a box and returns its answer. MessageBoxW does not return until the box is answered, so
// the timer is set first and the step runs from the box's own loop. The step has to answer the
// box, or arrange for it, or this call never returns.
int show(HWND owner, const char16_t* text, const char16_t* caption, UINT type, std::function<void(HWND)> step) {
  g_step = std::move(step);
  // Without a window the id given here is ignored; the system picks one and hands it to the
  // callback, which uses it to stop the timer.
  SetTimer(nullptr, 0, 10, poll_for_box);
  int result = MessageBoxW(owner, text, caption, type);
  // Drops the step, which may hold references to the test's local variables.
  g_step = nullptr;
  return result;
}

void tap_centre(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  plat::gui::tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

using MessageBoxTest = GuiTest;

TEST_F(MessageBoxTest, ACentredBoxWithTheTextAndAnOkButtonThatReturnsOk) {
  Handler owner_handler;
  // The owner covers the screen and is topmost, so the box has to come up above a topmost window
  // for its text to be seen and its button to be tapped.
  HWND owner = make_window(&owner_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, WS_EX_TOPMOST);
  pump();
  bool owner_disabled = false;
  int ink = 0;
  int result = show(owner, u"ComPort 를 열 수 없습니다.", nullptr, MB_OK, [&](HWND box) {
    owner_disabled = !IsWindowEnabled(owner);
    RECT r;
    GetWindowRect(box, &r);
    // The middle of the 800 x 480 screen, with one pixel allowed for the rounding of odd sizes.
    EXPECT_NEAR((r.left + r.right) / 2, 400, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, 240, 1);
    EXPECT_EQ(plat::gui::window_text(box), u"Error") << "the title of a box without a caption";
    HWND text = GetDlgItem(box, IDC_MESSAGEBOX_TEXT);
    EXPECT_EQ(plat::gui::window_text(text), u"ComPort 를 열 수 없습니다.");
    RECT t;
    GetWindowRect(text, &t);
    // Counts dark pixels by their lowest byte, the blue one: black letters are below 0x40, a white
    // background at 0xFF is not.
    for (int y = t.top; y < t.bottom; ++y)
      for (int x = t.left; x < t.right; ++x) ink += (pixel(x, y) & 0xFF) < 0x40;
    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_TRUE(ok);
    EXPECT_EQ(plat::gui::window_text(ok), u"OK");
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    tap_centre(ok);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_GT(ink, 100) << "the Hangul and Latin letters are drawn";
  // Only the owner is left, so the box itself has been destroyed.
  EXPECT_EQ(plat::gui::top_level_windows(), std::vector<HWND>{owner});
}

TEST_F(MessageBoxTest, KeysAndButtonsGiveTheirAnswers) {
  // Each row is one box and one action. A lone OK button also answers Esc, and MB_DEFBUTTON2 moves
  // Enter from Yes to No.
  struct Case {
    const char* name;
    UINT type;
    std::function<void(HWND)> act;
    int expected;
  } cases[] = {
      {"enter on OK", MB_OK, [](HWND) { plat::gui::key_press(VK_RETURN); }, IDOK},
      {"esc on OK", MB_OK, [](HWND) { plat::gui::key_press(VK_ESCAPE); }, IDOK},
      {"esc on OK/Cancel", MB_OKCANCEL, [](HWND) { plat::gui::key_press(VK_ESCAPE); }, IDCANCEL},
      {"enter on Yes/No", MB_YESNO, [](HWND) { plat::gui::key_press(VK_RETURN); }, IDYES},
      {"enter on Yes/No, No the default", MB_YESNO | MB_DEFBUTTON2, [](HWND) { plat::gui::key_press(VK_RETURN); }, IDNO},
      {"tap on No", MB_YESNO, [](HWND box) { tap_centre(GetDlgItem(box, IDNO)); }, IDNO},
      {"tap on Retry", MB_RETRYCANCEL, [](HWND box) { tap_centre(GetDlgItem(box, IDRETRY)); }, IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(nullptr, u"Continue?", u"Question", c.type, c.act), c.expected);
  }
}

TEST_F(MessageBoxTest, EscOnYesNoDoesNothingAndTheLoopKeepsTimersAndSentMessagesGoing) {
  Handler worker_target;
  HWND target = make_window(&worker_target, WS_POPUP, RECT{0, 0, 10, 10});
  LRESULT sent_result = 0;
  // Answers WM_APP with 77, a value the worker can only get if this handler really ran; other
  // messages are left to the default handling.
  worker_target.on = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_APP) return 77;
    return std::nullopt;
  };
  HANDLE worker = nullptr;
  int result = show(nullptr, u"Keep going?", u"Question", MB_YESNO, [&](HWND box) {
    plat::gui::key_press(VK_ESCAPE);
    // A thread sends to a window of this thread while the box waits; the answer arrives.
    struct Job {
      HWND target;
      LRESULT* result;
    };
    // Static because the worker may still read it after this step has returned, when a local would
    // be gone.
    static Job job;
    job = Job{target, &sent_result};
    // The worker's SendMessageW waits until this thread handles messages, which during the box
    // only the box's loop does.
    worker = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
      auto* j = static_cast<Job*>(p);
      *j->result = SendMessageW(j->target, WM_APP, 0, 0);
      return 0;
    }, &job, 0, nullptr);
    // Tapping Yes 30 ms later leaves time for Esc to be handled first. Had Esc closed the box, the
    // result would not be IDYES.
    SetTimer(box, 5, 30, [](HWND b, UINT, UINT_PTR id, DWORD) {
      KillTimer(b, id);
      tap_centre(GetDlgItem(b, IDYES));
    });
  });
  EXPECT_EQ(result, IDYES) << "Esc had no answer; the later tap on Yes ended the box";
  // The result is written by the worker, so it is read only after the thread has ended.
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  EXPECT_EQ(sent_result, 77);
}

TEST_F(MessageBoxTest, EachBoxIsNamedInTheLog) {
  // Created before the box so that it is there when the line is logged.
  plat::debug_log::LineWaiter lines;
  show(nullptr, u"파일생성에 실패하였습니다.", u"Log", MB_OK, [](HWND) { plat::gui::key_press(VK_RETURN); });
  EXPECT_TRUE(lines.seen("[gui] message box \"Log\": 파일생성에 실패하였습니다."));
}

}  // namespace
