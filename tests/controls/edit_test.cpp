// The multi-line read-only edit: replacing the selection, line indexes, line breaks, word
// wrap, a long text, scrolling, the caption and the scroll bar.
#include <string>

#include "gui_test.h"
#include "platform/sys/screen.h"

using namespace gui_test;

namespace {

// The text views of the two programs that use edits.
constexpr DWORD kNmeaStyle = 0x50E00844;  // child, visible, caption, vertical scroll bar, read-only, auto scroll
// The horizontal auto scroll is what keeps long lines whole here; kNmeaStyle lacks it, so its
// lines wrap at the edit's width.
constexpr DWORD kLogStyle = 0x508108C4;   // child, visible, border, tab stop, read-only, auto scroll both ways

// Gives each test a parent window at the screen's origin, so an edit's position inside the parent
// is also its position on the screen.
struct EditTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    parent = make_window(&handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
  }
  // The window name serves as the caption text of a captioned edit. Tests that append to an edit
  // created with a name first clear its content with SetWindowTextW.
  HWND edit(DWORD style, const char16_t* name = u"NMEA Window", RECT r = RECT{0, 150, 520, 400}) {
    // For a child window the menu parameter carries the control id, here 8192.
    HWND e = CreateWindowExW(0, u"edit", name, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(8192), nullptr, nullptr);
    EXPECT_TRUE(e);
    return e;
  }
  // EM_REPLACESEL puts the text in place of the selection, or at the caret if nothing is selected,
  // and leaves the caret behind it. So this adds at the end only while the caret is there; after a
  // tap or EM_SETSEL it writes elsewhere. It works on read-only edits too.
  static void append(HWND e, const char16_t* text) {
    SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  }
  // Returns the index of the line's first character, or -1 if there is no such line. Line -1
  // stands for the line the caret is on.
  static LRESULT line_index(HWND e, int line) { return SendMessageW(e, EM_LINEINDEX, static_cast<WPARAM>(line), 0); }
  Handler handler;
  HWND parent = nullptr;
};

TEST_F(EditTest, ReplaceSelAppendsAtTheEndAndLineIndexFindsTheLastLine) {
  HWND e = edit(kNmeaStyle);
  SetWindowTextW(e, u"");
  append(e, u"$GPGGA,1*00\r\n");
  append(e, u"$GPRMC,2*00\r\n");
  append(e, u"$KXMT,3");
  EXPECT_EQ(plat::gui::window_text(e), u"$GPGGA,1*00\r\n$GPRMC,2*00\r\n$KXMT,3");
  // Each of the first two lines is 11 characters plus a two-character break, so the third starts
  // at 2 * 13 = 26.
  EXPECT_EQ(line_index(e, -1), 26) << "the caret's line is the last one";
  append(e, u"*00\r\n");
  // The last line has grown to 7 + 5 = 12 characters with its break, and 26 + 12 = 38 is both the
  // text's length and the start of the empty fourth line.
  EXPECT_EQ(line_index(e, -1), 38) << "after a final line break the caret is on a new, empty line";
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 4);
  EXPECT_EQ(GetWindowTextLengthW(e), 38);
}

TEST_F(EditTest, SelectAllThenReplaceSelReplacesEverything) {
  HWND e = edit(kLogStyle, u"", RECT{10, 40, 290, 280});
  append(e, u"Port Open Success\r\n");
  append(e, u"Entering Download Mode\r\n");
  // An end of -1 selects up to the end of the text: 17 + 2 and 22 + 2 characters give the 43
  // checked below.
  SendMessageW(e, EM_SETSEL, 0, -1);
  DWORD start = 0, end = 0;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 43u);
  // Scrolling to the caret must leave the selection alone, or the next append would add to the old
  // text instead of replacing it.
  SendMessageW(e, EM_SCROLLCARET, 0, 0);
  append(e, u"Downloading 0%");
  EXPECT_EQ(plat::gui::window_text(e), u"Downloading 0%");
  append(e, u"\r\nCompleted...\r\n");
  EXPECT_EQ(plat::gui::window_text(e), u"Downloading 0%\r\nCompleted...\r\n");
}

TEST_F(EditTest, LinesBreakAtLineFeedsAndCarriageReturnLineFeeds) {
  HWND e = edit(kNmeaStyle);
  SetWindowTextW(e, u"one\r\ntwo\nthree\r\n\r\nfive");
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 5);
  // A break counts with its own length: "one" and CR LF take 5 characters, "two" and a lone LF
  // take 4, "three" and CR LF take 7, and the empty line takes 2.
  const LRESULT starts[] = {0, 5, 9, 16, 18};
  for (int line = 0; line < 5; ++line) EXPECT_EQ(line_index(e, line), starts[line]) << line;
  EXPECT_EQ(line_index(e, 5), -1);
  EXPECT_EQ(SendMessageW(e, EM_LINEFROMCHAR, 10, 0), 2);
  // EM_LINELENGTH takes a character index, not a line number. Character 10 lies in "three", whose
  // length is 5 without its break.
  EXPECT_EQ(SendMessageW(e, EM_LINELENGTH, 10, 0), 5);
  EXPECT_EQ(line_index(e, -1), 0) << "WM_SETTEXT leaves the caret at the start";
}

TEST_F(EditTest, LongLinesWrapAtWordsUnlessTheEditScrollsSideways) {
  std::u16string sentence;
  // The sentence holds no line breaks, so every line after the first comes from wrapping.
  for (int i = 0; i < 20; ++i) sentence += u"$GPGSV,3,1,12,05 ";
  HWND wrapping = edit(kNmeaStyle);
  SetWindowTextW(wrapping, sentence.c_str());
  LRESULT lines = SendMessageW(wrapping, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(lines, 3);
  for (LRESULT line = 1; line < lines; ++line) {
    LRESULT start = line_index(wrapping, static_cast<int>(line));
    EXPECT_EQ(sentence[static_cast<size_t>(start) - 1], u' ') << "line " << line << " starts after a blank";
  }
  HWND sideways = edit(kLogStyle, u"", RECT{10, 40, 290, 280});
  SetWindowTextW(sideways, sentence.c_str());
  EXPECT_EQ(SendMessageW(sideways, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(EditTest, HoldsThirtyThousandCharactersAndKeepsTheLastLineInView) {
  HWND e = edit(kNmeaStyle);
  SetWindowTextW(e, u"");
  std::u16string expected;
  for (int i = 0; expected.size() < 30000; ++i) {
    std::u16string line = u"$GPGSV,3," + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                          u",12,05,40,083,46,06,17,308,33,07,70,242,,08,11,120,31*7A and more text to wrap\r\n";
    append(e, line.c_str());
    expected += line;
  }
  EXPECT_EQ(plat::gui::window_text(e), expected);
  // The text ends with a break, so the caret's line is an empty one that starts at the very end.
  EXPECT_EQ(line_index(e, -1), static_cast<LRESULT>(expected.size()));
  LRESULT count = SendMessageW(e, EM_GETLINECOUNT, 0, 0);
  LRESULT first = SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0);
  EXPECT_GT(first, count - 20) << "scrolled to the end";

  // Lines built one append at a time are the lines of the whole text laid out at once.
  std::vector<LRESULT> appended;
  for (LRESULT line = 0; line < count; ++line) appended.push_back(line_index(e, static_cast<int>(line)));
  // Setting the whole text lays it out from scratch; the same count and the same starts show that
  // the appends kept the line table right along the way.
  SetWindowTextW(e, expected.c_str());
  ASSERT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), count);
  for (LRESULT line = 0; line < count; ++line) ASSERT_EQ(line_index(e, static_cast<int>(line)), appended[line]) << line;
  // Setting the text also brings the view back to the top, together with the caret.
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(EditTest, TextBeyondTheLimitIsCutOff) {
  HWND e = edit(kNmeaStyle);
  SetWindowTextW(e, u"");
  SendMessageW(e, EM_LIMITTEXT, 10, 0);
  append(e, u"0123456");
  // Only three of the six characters still fit after the first seven, so "789" is kept and "ABC"
  // is dropped; the text is cut, not refused as a whole.
  append(e, u"789ABC");
  EXPECT_EQ(plat::gui::window_text(e), u"0123456789");
}

TEST_F(EditTest, ATapMovesTheCaretAndTheNextTextGoesThere) {
  HWND e = edit(kLogStyle, u"", RECT{10, 40, 290, 280});
  append(e, u"first line\r\nsecond line\r\n");
  RECT r;
  GetWindowRect(e, &r);
  plat::gui::tap(r.left + 4, r.top + 6);  // before the first character
  // The tap has to be handled before the append, or the text would still go to the caret's old
  // place at the end.
  pump();
  append(e, u">");
  EXPECT_EQ(plat::gui::window_text(e), u">first line\r\nsecond line\r\n");
}

TEST_F(EditTest, ScrollCaretBringsTheCaretBackIntoView) {
  HWND e = edit(kLogStyle, u"", RECT{10, 40, 290, 140});
  for (int i = 0; i < 40; ++i) append(e, u"Retry..\r\n");
  EXPECT_GT(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 30);
  // Moves the caret to the start; the view must stay where it is until EM_SCROLLCARET asks for it.
  SendMessageW(e, EM_SETSEL, 0, 0);
  EXPECT_GT(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 30) << "a selection alone does not scroll";
  SendMessageW(e, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// Pixels in the area that have exactly the system colour.
int count_colour(const RECT& area, int sys_colour) {
  COLORREF c = GetSysColor(sys_colour);
  // A COLORREF keeps red in its lowest byte, while the screen's pixels have red on top, so the
  // bytes are swapped: pure red is 0x0000FF in one and 0xFF0000 in the other. Only exact matches
  // count, so blended edges of letters do not.
  uint32_t rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += pixel(x, y) == rgb;
  return n;
}

TEST_F(EditTest, ACaptionShowsTheCreationNameAndTheScrollBarItsPlace) {
  HWND named = edit(kNmeaStyle, u"NMEA Window", RECT{0, 0, 400, 200});
  ASSERT_TRUE(edit(kNmeaStyle, u"", RECT{400, 0, 800, 200}));
  // Clears the content only; the creation name must remain in the caption.
  SetWindowTextW(named, u"");
  for (int i = 0; i < 30; ++i) append(named, u"$GPRMC,,V*00\r\n");
  pump();
  // The same spot in both captions, 4 pixels in from each edit's corner, so only the name can make
  // the difference.
  RECT caption_named{4, 4, 200, 24}, caption_unnamed{404, 4, 600, 24};
  EXPECT_GT(count_colour(caption_named, COLOR_CAPTIONTEXT), 10) << "the name is written in the caption";
  EXPECT_EQ(count_colour(caption_unnamed, COLOR_CAPTIONTEXT), 0);
  EXPECT_EQ(plat::gui::window_text(named).substr(0, 7), u"$GPRMC,") << "the text is the content";

  RECT client;
  GetClientRect(named, &client);
  POINT origin{0, 0};
  ClientToScreen(named, &origin);
  int bar = GetSystemMetrics(SM_CXVSCROLL);
  // The scroll bar is looked for inside the client rectangle, as the rightmost SM_CXVSCROLL
  // pixels.
  RECT strip{origin.x + client.right - bar, origin.y, origin.x + client.right, origin.y + client.bottom};
  EXPECT_GT(count_colour(strip, COLOR_SCROLLBAR), 0) << "the track";
  EXPECT_GT(count_colour(strip, COLOR_BTNFACE), 0) << "the thumb";

  // A tap on the track above the thumb pages back.
  LRESULT first = SendMessageW(named, EM_GETFIRSTVISIBLELINE, 0, 0);
  // The view must have scrolled down first, otherwise there would be no track above the thumb to
  // tap on.
  ASSERT_GT(first, 0);
  plat::gui::tap(strip.left + bar / 2, strip.top + 2);
  pump();
  EXPECT_LT(SendMessageW(named, EM_GETFIRSTVISIBLELINE, 0, 0), first);
}

// The pixels of a screen area, row by row.
std::vector<uint32_t> pixels_of(const RECT& area) {
  std::vector<uint32_t> out;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) out.push_back(pixel(x, y));
  return out;
}

// Lines appended at the end are drawn alone and the lines in view move up when the view
// scrolls; what is shown must be what a complete redraw shows, also while something covers
// part of the view.
TEST_F(EditTest, AppendingShowsWhatACompleteRedrawShows) {
  struct Case {
    const char* name;
    bool covered;
  };
  for (const Case& c : {Case{"uncovered", false}, Case{"partly covered", true}}) {
    SCOPED_TRACE(c.name);
    HWND e = edit(kNmeaStyle, u"NMEA Window", RECT{0, 150, 520, 400});
    SetWindowTextW(e, u"");
    HWND cover = nullptr;
    // The cover lies over x 300 to 520 and y 300 to 350 of the edit, so the pixels there cannot
    // simply be moved up with the rest of the view.
    if (c.covered) cover = make_window(&handler, WS_POPUP | WS_VISIBLE, RECT{300, 300, 700, 350});
    for (int i = 0; i < 40; ++i) {
      std::u16string line = u"$GPGSV,3," + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u",12,05,67*7A\r\n";
      append(e, line.c_str());
      if (i % 5 != 4 || i >= 30) pump();  // now and then two lines arrive before a paint
    }
    pump();
    ASSERT_GT(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "the view scrolled";
    // The cover has to go before the capture, since both captures should hold the edit alone; the
    // pump after it paints the part that was hidden.
    if (cover) DestroyWindow(cover);
    pump();
    RECT area{0, 150, 520, 400};
    std::vector<uint32_t> shown = pixels_of(area);
    // Marks the whole client area for painting, so the second capture does not depend on anything
    // moved or drawn earlier.
    InvalidateRect(e, nullptr, FALSE);
    pump();
    std::vector<uint32_t> redrawn = pixels_of(area);
    ASSERT_EQ(shown.size(), redrawn.size());
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); ++i) differ += shown[i] != redrawn[i];
    EXPECT_EQ(differ, 0u) << "pixels that differ from a complete redraw";
    DestroyWindow(e);
    pump();
  }
}

}  // namespace
