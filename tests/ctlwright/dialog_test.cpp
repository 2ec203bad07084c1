// The downloader dialog: its start state, the download with its log and progress texts, the
// sync phase without answers, failed blocks, the image file's problems, Reboot, and closing.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "dialog_fixture.h"
#include "platform/sys/clock.h"

namespace ctlwright_test {
namespace {

using sim::pmc::PmcMode;
using sim::pmc::PmcOptions;
using sim::pmc::PmcStatus;

// What the log holds once the port is open and the switch has begun; the outcome of the sync
// phase, OK or Retry and Fail lines, comes after it.
constexpr char16_t kSwitched[] = u"Port Open Success\r\nEntering Download Mode\r\n";
constexpr char16_t kSearching[] = u"Searching : \\SD Card\\PMC_APP.bin\r\n";
// The order matters: the lists of true and false in the tests are read against it.
constexpr int kButtons[] = {IDC_BTN_GETVERSION, IDC_BTN_RUN, IDC_BTN_DOWNLOAD_MODE, IDC_BTN_REBOOT, IDC_BTN_EXIT};

std::u16string Repeat(const std::u16string& text, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Which of the five buttons can be pressed, in the order of kButtons.
std::vector<bool> EnabledButtons(HWND dialog) {
  std::vector<bool> enabled;
  for (int id : kButtons) enabled.push_back(IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE);
  return enabled;
}

// Pressing disabled buttons must change neither the log nor the version nor the PMC's mode.
TEST_F(CtlwrightDialogTest, StartsWithOnlyEnterDownloadModeAndExitEnabled) {
  StartPmc();
  std::vector<bool> at_start, after_pressing_disabled;
  WCHAR caption[32] = {};
  HICON icon = nullptr;
  std::u16string log = u"?", version = u"?";
  int status = Run({
      [&] {
        at_start = EnabledButtons(Dialog());
        GetWindowTextW(Dialog(), caption, 32);
        icon = reinterpret_cast<HICON>(SendMessageW(Dialog(), WM_GETICON, ICON_BIG, 0));
        // These taps are judged in the next step, which runs after any handler they could have set
        // off.
        Press(IDC_BTN_RUN);
        Press(IDC_BTN_GETVERSION);
        Press(IDC_BTN_REBOOT);
      },
      [&] {
        log = Text(IDC_EDIT_LOG);
        version = Text(IDC_STATIC_VERSION);
        Press(IDC_BTN_EXIT);
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(at_start, (std::vector<bool>{false, false, true, false, true}));
  EXPECT_EQ(std::u16string(caption), u"Ctlwright Ver0.2");
  EXPECT_TRUE(icon);
  // LoadIconW gives the same shared handle each time for one resource, so the handles can be
  // compared.
  EXPECT_EQ(icon, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(IDR_MAINFRAME)));
  EXPECT_EQ(log, u"") << "the disabled buttons did nothing";
  EXPECT_EQ(version, u"");
  EXPECT_EQ(Pmc().status().mode, PmcMode::kApplication);
}

// The image of 3000 bytes goes out in three blocks. The figures fit blocks of 1024 bytes: nothing
// is done at the first, 1024 / 3000 is 34% at the second, and the third leaves that text standing.
TEST_F(CtlwrightDialogTest, EnterDownloadModeThenRunSendsThePatchedImage) {
  PmcOptions options;
  // The dialog shows the progress of a block once it has sent it, and the text holds still
  // until the block is answered: the answer waits here until the text is what it should be.
  const std::vector<std::u16string> progress = {u"Downloading 0%", u"Downloading 34%", u"Downloading 34%"};
  std::vector<std::u16string> shown;
  options.on_block = [&](unsigned number) {
    // Blocks count from 1. A block beyond the expected three skips the wait but is still recorded,
    // so the comparison of shown with progress fails. A wait that runs out also needs no check of
    // its own, because the wrong text is recorded.
    if (number <= progress.size()) WaitForLog(progress[number - 1]);
    shown.push_back(LogText());
  };
  StartPmc(options);
  std::vector<BYTE> file = PutImage(3000);
  std::u16string after_switch, version, final_log;
  std::vector<bool> buttons;
  Run({
      [&] { Press(IDC_BTN_DOWNLOAD_MODE); },
      [&] {
        after_switch = Text(IDC_EDIT_LOG);
        version = Text(IDC_STATIC_VERSION);
        buttons = EnabledButtons(Dialog());
        Press(IDC_BTN_RUN);
      },
      [&] {
        final_log = Text(IDC_EDIT_LOG);
        Press(IDC_BTN_EXIT);
      },
  });
  EXPECT_EQ(after_switch, std::u16string(kSwitched) + u"OK\r\n");
  EXPECT_EQ(version, u"PMCSIM01");
  EXPECT_EQ(buttons, (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(shown, progress) << "the last block shows no progress of its own";
  // The switch lines are gone: the download's texts replace the log instead of adding to it.
  EXPECT_EQ(final_log, u"Downloading 100%\r\nCompleted...\r\n");
  // What arrives has the size and CRC filled in, while the file on the card keeps its own bytes.
  EXPECT_EQ(Received(), Patched(file));
  std::string on_card = profile_.read("SD Card/PMC_APP.bin");
  EXPECT_EQ(std::vector<BYTE>(on_card.begin(), on_card.end()), file) << "the file on the card is not changed";
}

// The first press runs through all its retries; the second shows that the port is still held from
// the first.
TEST_F(CtlwrightDialogTest, WithNoAnswerElevenRetriesThenFailAndTheLinkStaysOpen) {
  PmcOptions options;
  options.faults.unanswered_syncs = sim::pmc::kEvery;
  StartPmc(options);
  std::u16string first, second;
  std::vector<bool> buttons;
  uint64_t start = 0, took_ms = 0;
  Run({
      [&] {
        // Platform time, like the waits it measures: at speed 10 the eleven seconds pass in little
        // more than one real second.
        start = plat::clock::now_ms();
        Press(IDC_BTN_DOWNLOAD_MODE);
      },
      [&] {
        first = Text(IDC_EDIT_LOG);
        buttons = EnabledButtons(Dialog());
        took_ms = plat::clock::now_ms() - start;
        Press(IDC_BTN_DOWNLOAD_MODE);
      },
      [&] {
        second = Text(IDC_EDIT_LOG);
        Press(IDC_BTN_EXIT);
      },
  });
  std::u16string expected = std::u16string(kSwitched) + Repeat(u"Retry..\r\n", 11) + u"Fail\r\n";
  EXPECT_EQ(first, expected);
  // The second press adds only this line, since the port cannot be opened again while the first
  // link holds it. No sync follows, so the PMC's count stays at 11.
  EXPECT_EQ(second, expected + u"Port Open Fail..\r\n");
  // The same state as at the start: a failed sync enables nothing.
  EXPECT_EQ(buttons, (std::vector<bool>{false, false, true, false, true}));
  EXPECT_EQ(Pmc().status().syncs, 11u);
  EXPECT_GE(took_ms, 11000u) << "eleven one-second waits";
}

TEST_F(CtlwrightDialogTest, ShortVersionShowsTheBytesThatCame) {
  PmcOptions options;
  // Cuts the eight characters of PMCSIM01 to PMCSI.
  options.faults.version_length = 5;
  StartPmc(options);
  std::u16string version, after_get;
  Run({
      [&] { Press(IDC_BTN_DOWNLOAD_MODE); },
      [&] {
        version = Text(IDC_STATIC_VERSION);
        sim::pmc::PmcFaults full;
        // Default faults make the PMC answer in full again on the link that is already open, and
        // the new version replaces the short one.
        Pmc().set_faults(full);
        Press(IDC_BTN_GETVERSION);
      },
      [&] {
        after_get = Text(IDC_STATIC_VERSION);
        Press(IDC_BTN_EXIT);
      },
  });
  EXPECT_EQ(version, u"PMCSI");
  EXPECT_EQ(after_get, u"PMCSIM01");
}

// The third block gets no answer. By then two blocks are through, and with 1024 bytes each 2048 /
// 4000 gives the 51% in the log.
TEST_F(CtlwrightDialogTest, UnacknowledgedBlockEndsTheTransferAndClosesTheLink) {
  PmcOptions options;
  options.faults.silent_block = 3;
  StartPmc(options);
  PutImage(4000);
  std::u16string first, second;
  size_t frames_after_first = 0;
  Run({
      [&] { Press(IDC_BTN_DOWNLOAD_MODE); },
      [&] { Press(IDC_BTN_RUN); },
      [&] {
        first = Text(IDC_EDIT_LOG);
        // Kept for comparison with the count after the second run: equal numbers show that nothing
        // more was sent.
        frames_after_first = Pmc().status().frames.size();
        Press(IDC_BTN_RUN);
      },
      [&] {
        second = Text(IDC_EDIT_LOG);
        Press(IDC_BTN_EXIT);
      },
  });
  EXPECT_EQ(first, u"Downloading 51%\r\nError!!!!\r\n");
  // The second run starts again from 0% and fails at its first block, because the link was closed
  // by the failure.
  EXPECT_EQ(second, u"Downloading 0%\r\nError!!!!\r\n");
  PmcStatus s = Pmc().status();
  EXPECT_EQ(s.blocks, 2u) << "two blocks answered, the third sent once";
  EXPECT_EQ(s.frames.size(), frames_after_first) << "the second run reached no PMC";
  EXPECT_EQ(s.images_received, 0u);
}

// Each case prepares the card, enters download mode and tries to send. The log must hold the
// common head and then the case's own lines, and no block may reach the PMC. The two oversized
// files start empty and are stretched to their length: 33 * 1024 * 1024 is the 34603008 in the
// log.
TEST_F(CtlwrightDialogTest, ImageFileProblems) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::u16string log_tail;  // after the searching line
  };
  const Case cases[] = {
      {"no card", [this] { fs::remove_all(profile_.fs_root() / "SD Card"); },
       u"ImageFile isn't exist!!\r\n"},
      {"no file", [this] { fs::create_directories(profile_.fs_root() / "SD Card"); },
       u"ImageFile isn't exist!!\r\n"},
      {"empty file", [this] { PutImage(0); }, u"Image TotalSize: 0\r\n"},
      {"larger than memory allows",
       [this] {
         PutImage(0);
         fs::resize_file(profile_.host("SD Card/PMC_APP.bin"), 33 * 1024 * 1024);
       },
       u"Image TotalSize: 34603008\r\nCan't access image file!!!\r\n"},
      // A length of 32 bits would be 3000 here: the length is the whole one or none.
      {"longer than 32 bits can count",
       [this] {
         PutImage(0);
         // The 4 is widened before the shift, because 4 << 30 does not fit in an int.
         fs::resize_file(profile_.host("SD Card/PMC_APP.bin"), (uint64_t{4} << 30) + 3000);
       },
       u"Image TotalSize: -1\r\nCan't access image file!!!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before left on the card, so that the cases do not depend on their
    // order.
    fs::remove_all(profile_.fs_root() / "SD Card");
    c.prepare();
    StartPmc();
    std::u16string log;
    int status = Run({
        [&] { Press(IDC_BTN_DOWNLOAD_MODE); },
        [&] { Press(IDC_BTN_RUN); },
        [&] {
          log = Text(IDC_EDIT_LOG);
          Press(IDC_BTN_EXIT);
        },
    });
    EXPECT_EQ(status, 0);
    std::u16string head = std::u16string(kSwitched) + u"OK\r\n" + kSearching;
    // Stops the test if the head is wrong or the log too short; taking the tail of a shorter log
    // would throw.
    ASSERT_EQ(log.substr(0, head.size()), head);
    std::u16string tail = log.substr(head.size());
    EXPECT_EQ(tail, c.log_tail);
    EXPECT_EQ(Pmc().status().blocks, 0u);
  }
}

TEST_F(CtlwrightDialogTest, RebootSendsTheRebootFrameAndLogsNothing) {
  StartPmc();
  std::u16string before, after;
  Run({
      [&] { Press(IDC_BTN_DOWNLOAD_MODE); },
      [&] {
        before = Text(IDC_EDIT_LOG);
        Press(IDC_BTN_REBOOT);
      },
      [&] {
        after = Text(IDC_EDIT_LOG);
        // The dialog shows nothing when the frame has arrived, so the step waits for the PMC
        // itself to be back in application mode. The limit is in platform time: 5000 * 10 ms is
        // five real seconds.
        EXPECT_TRUE(Pmc().wait_until([](const PmcStatus& s) { return s.mode == PmcMode::kApplication; }, 5000 * kSpeed));
        Press(IDC_BTN_EXIT);
      },
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(Pmc().status().reboots, 1u);
}

// One PMC serves all three rounds, so each round after the first also shows that the dialog can
// open the port again.
TEST_F(CtlwrightDialogTest, EveryWayOfClosingReleasesThePort) {
  struct Way {
    const char* name;
    std::function<void()> close;
  } ways[] = {
      {"Exit", [] { Press(IDC_BTN_EXIT); }},
      {"Esc", [] { plat::gui::key_press(VK_ESCAPE); }},
      {"the caption's OK button", [] { PostMessageW(Dialog(), WM_COMMAND, IDOK, 0); }},
  };
  StartPmc();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    int status = Run({
        [&] { Press(IDC_BTN_DOWNLOAD_MODE); },
        [&] {
          EXPECT_EQ(Text(IDC_STATIC_VERSION), u"PMCSIM01");
          way.close();
        },
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(plat::gui::top_level_windows().size(), 0u);
    // The port opens for one user at a time, so this succeeds only if the dialog has let go of it.
    HANDLE port = CreateFileW(u"COM3:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port, INVALID_HANDLE_VALUE) << "the link was closed";
    // The handle must be closed again, or the next round could not open the port.
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  }
}

}  // namespace
}  // namespace ctlwright_test
